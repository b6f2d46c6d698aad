// Reflection and parameters: runtime type registration and value conversion,
// named and typed properties declared once per class (`DDA_Handle`) and
// served by the dispatcher to property windows, data files, copies and paths;
// editor hints and value lists; reflected servers, vectors, vector files,
// functions and enumerations. It calls the resources (io) and the core; every
// edited, saved or shown object above it is a reflected server.
#pragma once
