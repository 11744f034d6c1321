#pragma once
// Handing the selected objects to the player program: a hand-over file in
// the private temporary folder (a new name for each hand-over, made with
// an exclusive create), the player started with the file as its one
// argument (an argument vector: no shell sees the path), and a start that
// fails reported as a failure, with the file removed.
//
// The file stays for the player until the next hand-over or the end of the
// run; a later run's start-up sweep removes those of runs that have ended.

#include <functional>
#include <string>

#include "platform/Types.h"

struct tagPLAYER_INFO;

class CPlayerHandOver {
 public:
  // Prefix of the hand-over files in the private temporary folder.
  static constexpr const char* kPrefix = "PLY";

  CPlayerHandOver() = default;
  ~CPlayerHandOver();
  CPlayerHandOver(const CPlayerHandOver&) = delete;
  CPlayerHandOver& operator=(const CPlayerHandOver&) = delete;

  // Runs the command: a new hand-over file (".Y3D" for BIN3D, else
  // ".dxf"), filled by `write` (FALSE: nothing to hand over or a failure
  // it has reported), then the player started on it. Messages 111 and 112
  // tell the user why the player did not start. TRUE when it started.
  BOOL Run(const tagPLAYER_INFO& player, const std::function<BOOL(const std::string& path)>& write);

  // The file of the last hand-over that started (empty when none).
  const std::string& GetPath() const { return m_path; }
  // Removes the last hand-over file now.
  void Discard();

  // Starts `program` on `file`; 0 when it started, else the message id
  // that says why not (111 not found, 112 not a program). `pid` gets the
  // process id; the process is reaped when it ends.
  static UINT StartPlayer(const std::string& program, const std::string& file, int* pid = nullptr);

  // Removes the hand-over files of runs that are no longer running.
  static int SweepStale();

 private:
  std::string m_path;
};
