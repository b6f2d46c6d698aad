// Saved games as the player picks them: a saved game is a folder in the
// user's profile ("save/<name>/") holding the scene files the manager
// writes, a screenshot ("screenshot.jpg", 1024 x 768) and the small
// information file "status" (signature "saveinfo"): the time of the save,
// the program's version, the kind of manager that made it and the
// manager's own properties (origin, difficulty, side).
//
// eSaveList reads every "status" below the profile's save folder, newest
// first. A "status" that cannot be read is skipped with a warning and the
// others are listed, so one damaged save never hides the rest. Delete
// removes only a listed save, and only a folder inside the save folder.
// The time is the C library's 32-bit calendar time, compared as unsigned
// so that saves made after 2038 still sort after the ones before.
//
// Main thread (the screenshot draws on the thread that renders, which is
// the main thread unless r_useThreading is set; saves run between frames).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dda/server.h"

namespace Render {
class eTarget;
}

namespace Scene {

class eManager;

class eSaveInfo : public DDA::eServer {
 public:
  static constexpr int kPictureWidth = 1024;
  static constexpr int kPictureHeight = 768;

  eSaveInfo();
  ~eSaveInfo() override;
  eSaveInfo(const eSaveInfo&) = delete;
  eSaveInfo& operator=(const eSaveInfo&) = delete;

  // Writes the manager's save folder + "status" (replacing an old one only
  // once complete) with the manager, the current time and the version
  // text, then the screenshot beside it.
  static void Write(eManager& manager);
  // Reads a "status" file; the manager it creates takes the file's folder
  // as its save folder. A file that is not a save's information raises the
  // reader's error.
  void Read(const std::string& path);

  // The manager of the save's kind (null for an unknown kind).
  eManager* GetManager() const { return manager_.get(); }
  uint32_t GetTime() const { return time_; }
  void SetTime(uint32_t time) { time_ = time; }
  const std::string& GetGameVersion() const { return gameVersion_; }
  // The save's folder ("@save/name/"), or empty without a manager.
  std::string GetSaveFolder() const;

 protected:
  std::unique_ptr<eManager> manager_;
  // While writing: the manager whose information is written (not owned).
  eManager* written_ = nullptr;
  uint32_t time_ = 0;
  std::string gameVersion_;

  eManager* Current() const { return written_ ? written_ : manager_.get(); }
};

// The record as the file declares it: "time", "game_version", "type" (the
// manager's mode; "editor" reads as "default" so that a game saved in the
// editor loads as a play save; setting it makes a manager of that mode) and
// "manager" (the manager's own properties).
class eSaveInfo2 : public eSaveInfo {
 public:
  const char* GetServerName() const override { return "saveinfo"; }
  void DDA_Handle() override;

  // Takes over another record's manager, time and version.
  void MoveTo(eSaveInfo2& target);
};

class eSaveList {
 public:
  // Lists the saves at once.
  eSaveList();
  ~eSaveList();
  eSaveList(const eSaveList&) = delete;
  eSaveList& operator=(const eSaveList&) = delete;

  void Clear();
  // Reads every "status" below the profile's save folder, newest first.
  void Refresh();
  // The save whose folder is exactly the name, or null.
  eSaveInfo* Find(const std::string& folder) const;
  // Deletes the listed save's folder and lists again; false (and nothing
  // deleted) for a name that is not listed or not inside the save folder.
  bool Delete(const std::string& folder);
  // "autosave1" to "autosave5": the one after the newest automatic save.
  std::string NextAutosaveName() const;

  const std::vector<std::unique_ptr<eSaveInfo2>>& Entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<eSaveInfo2>> entries_;
};

// The profile's save folder ("@save/" while no profiles exist).
std::string GetSaveRoot();
// The 1024 x 768 target every save picture is drawn into: null until the
// first video mode is applied.
Render::eTarget* GetSavePictureTarget();

}  // namespace Scene
