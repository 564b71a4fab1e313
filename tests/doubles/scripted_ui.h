// The windowing seam for unit tests: records every message, question and
// window change in order, answers questions from a queue, and fails the
// test on a question nobody expected.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "src/host/forms.h"

namespace arv::doubles {

class ScriptedUi : public host::Windowing {
 public:
  ~ScriptedUi() override;

  // "message: T", "question: T", "answer: yes|no", "error: T", "show: F",
  // "hide: F", "topmost: F", "unload: F".
  std::vector<std::string> log;
  std::deque<bool> answers;

  void Answer(bool yes) { answers.push_back(yes); }
  // Only the messages and questions, as "message: T" / "question: T".
  std::vector<std::string> Dialogue() const;
  std::vector<std::string> Messages() const;  // texts of the message boxes only

  void MsgBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ReportError(std::string_view text) override;
  void Unload(host::Form& form) override;

 protected:
  void OnShow(host::Form& form) override { log.push_back("show: " + form.Name()); }
  void OnHide(host::Form& form) override { log.push_back("hide: " + form.Name()); }
  void OnTopmost(host::Form& form) override { log.push_back("topmost: " + form.Name()); }
};

}  // namespace arv::doubles
