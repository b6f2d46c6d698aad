// The Direct3D layer's result codes, named for the error reporter.
#include <iterator>

#include "platform/d3d9/enumerations.h"
#include "platform/result_code_names.h"

namespace D3D9 {
namespace {

// Each row gives a code, its qualified name and a short meaning. The names are string literals, so
// renaming an enumerator does not change the name printed here and both must be edited together.
// S_FALSE is listed although it is not a failure: queries answer with it while their result is
// pending. ERR_DEVICELOST and ERR_DEVICENOTRESET differ in what the caller may do next: wait in
// the first case, call Reset in the second.
const Platform::eResultCode kResults[] = {
    {OK, "D3D9::OK", "no error"},
    {S_FALSE, "D3D9::S_FALSE", "the answer is not ready yet"},
    {E_FAIL, "D3D9::E_FAIL", "an unspecified failure"},
    {E_NOTIMPL, "D3D9::E_NOTIMPL", "the call is not implemented"},
    {E_INVALIDARG, "D3D9::E_INVALIDARG", "an argument is not valid"},
    {E_OUTOFMEMORY, "D3D9::E_OUTOFMEMORY", "out of system memory"},
    {ERR_WRONGTEXTUREFORMAT, "D3D9::ERR_WRONGTEXTUREFORMAT", "the texture's format cannot be used here"},
    {ERR_UNSUPPORTEDCOLOROPERATION, "D3D9::ERR_UNSUPPORTEDCOLOROPERATION", "the colour operation is not supported"},
    {ERR_UNSUPPORTEDCOLORARG, "D3D9::ERR_UNSUPPORTEDCOLORARG", "the colour argument is not supported"},
    {ERR_UNSUPPORTEDALPHAOPERATION, "D3D9::ERR_UNSUPPORTEDALPHAOPERATION", "the alpha operation is not supported"},
    {ERR_UNSUPPORTEDALPHAARG, "D3D9::ERR_UNSUPPORTEDALPHAARG", "the alpha argument is not supported"},
    {ERR_TOOMANYOPERATIONS, "D3D9::ERR_TOOMANYOPERATIONS", "too many texture operations for one pass"},
    {ERR_CONFLICTINGTEXTUREFILTER, "D3D9::ERR_CONFLICTINGTEXTUREFILTER", "the texture filters conflict"},
    {ERR_UNSUPPORTEDFACTORVALUE, "D3D9::ERR_UNSUPPORTEDFACTORVALUE", "the texture factor value is not supported"},
    {ERR_CONFLICTINGRENDERSTATE, "D3D9::ERR_CONFLICTINGRENDERSTATE", "the render states conflict"},
    {ERR_UNSUPPORTEDTEXTUREFILTER, "D3D9::ERR_UNSUPPORTEDTEXTUREFILTER", "the texture filter is not supported"},
    {ERR_CONFLICTINGTEXTUREPALETTE, "D3D9::ERR_CONFLICTINGTEXTUREPALETTE", "the texture palettes conflict"},
    {ERR_DRIVERINTERNALERROR, "D3D9::ERR_DRIVERINTERNALERROR", "the driver failed internally"},
    {ERR_NOTFOUND, "D3D9::ERR_NOTFOUND", "the item was not found"},
    {ERR_MOREDATA, "D3D9::ERR_MOREDATA", "more data than the buffer holds"},
    {ERR_DEVICELOST, "D3D9::ERR_DEVICELOST", "the device is lost and cannot be reset yet"},
    {ERR_DEVICENOTRESET, "D3D9::ERR_DEVICENOTRESET", "the device is lost and can be reset now"},
    {ERR_NOTAVAILABLE, "D3D9::ERR_NOTAVAILABLE", "the device does not offer this"},
    {ERR_INVALIDDEVICE, "D3D9::ERR_INVALIDDEVICE", "the device type is not valid"},
    {ERR_INVALIDCALL, "D3D9::ERR_INVALIDCALL", "the call or one of its arguments is not valid"},
    {ERR_DRIVERINVALIDCALL, "D3D9::ERR_DRIVERINVALIDCALL", "the driver refused the call"},
    {ERR_OUTOFVIDEOMEMORY, "D3D9::ERR_OUTOFVIDEOMEMORY", "out of video memory"},
    {ERR_WASSTILLDRAWING, "D3D9::ERR_WASSTILLDRAWING", "the device is still drawing with the resource"},
};

// The constructor does the work during static initialisation, so no function in this file has to
// be called. The table stands above it because objects in one source file are initialised in
// order. std::size counts the rows, so a new row needs no second change. In a static library the
// linker may drop an object file that nothing refers to, and the registration would go with it.
const Platform::eResultCodeRegistrar registrar(kResults, std::size(kResults));

}  // namespace
}  // namespace D3D9
