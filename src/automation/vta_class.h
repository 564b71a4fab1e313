// The automation entry: the class the CAD side creates and its one method,
// StartArvelon, which records the mode word and dispatches on it. The steps
// the dispatch calls are behind ModeSteps, so the dispatch itself does not
// depend on how start-up, picking and the dialogs are done.
#pragma once

#include <string>

#include "src/base/variant.h"
#include "src/startup/run_state.h"

namespace arv::automation {

inline constexpr char kOnAcadLoad[] = "OnAcadLoad";
inline constexpr char kBoomEigenschappen[] = "BoomEigenschappen";
inline constexpr char kBoomControleBeheer[] = "BoomControleBeheer";
inline constexpr char kMaatregelenToevoegen[] = "MaatregelenToevoegen";
inline constexpr char kFixedTreeLayer[] = "Bomen";

class ModeSteps {
 public:
  virtual ~ModeSteps() = default;
  virtual bool ConnectAcad() = 0;
  virtual bool StartUp() = 0;
  // Ends the process after a failed start-up.
  virtual void ShutDown() = 0;
  // tNow := the current date and time.
  virtual void SetNow() = 0;
  virtual bool UnlockLayer(const std::string& layer) = 0;
  virtual bool PickBoom() = 0;
  virtual bool PrepareEigenschappen() = 0;
  virtual bool PrepareControle() = 0;
  virtual bool PrepareMaatregel() = 0;
  virtual void SetArvelonCaption(const std::string& caption) = 0;
  virtual void PopUpArvelon() = 0;
  virtual void PopUpBoomColors() = 0;
};

class VTAClass {
 public:
  VTAClass(startup::RunState& state, ModeSteps& steps) : state_(state), steps_(steps) {}

  // Always returns the empty value; errors nothing below handles reach the
  // caller as exceptions.
  base::Variant StartArvelon(std::string StartArg);

  // True when the call did what the mode asks; false when picking or the
  // preparation failed (the failing step has told the user) or the start-up
  // failed and the process was ended.
  bool RunMode(const std::string& mode);

 private:
  startup::RunState& state_;
  ModeSteps& steps_;
};

}  // namespace arv::automation
