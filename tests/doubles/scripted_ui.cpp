/*
 * Records each UI call as one log line, in call order, and answers yes/no questions from the queue
 * filled by Answer. A question with nothing queued fails the test, and so do answers left unused
 * when the object is destroyed. Dialogue and Messages filter the log by its line prefixes.
 */
#include "tests/doubles/scripted_ui.h"

#include <gtest/gtest.h>

namespace arv::doubles {

ScriptedUi::~ScriptedUi() {
  // Leftover answers mean the code under test asked fewer questions than the test scripted.
  EXPECT_TRUE(answers.empty()) << answers.size() << " queued answer(s) were never asked for";
}

std::vector<std::string> ScriptedUi::Dialogue() const {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    if (entry.starts_with("message: ") || entry.starts_with("question: ")) out.push_back(entry);
  }
  return out;
}

std::vector<std::string> ScriptedUi::Messages() const {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    // Nine is the length of "message: ", so only the box text is kept.
    if (entry.starts_with("message: ")) out.push_back(entry.substr(9));
  }
  return out;
}

void ScriptedUi::MsgBox(std::string_view text) {
  log.push_back("message: " + std::string(text));
}

bool ScriptedUi::AskYesNo(std::string_view text) {
  log.push_back("question: " + std::string(text));
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    // Without a scripted answer the question counts as "no", so the code under test can still run
    // on.
    return false;
  }
  const bool yes = answers.front();
  answers.pop_front();
  log.push_back(yes ? "answer: yes" : "answer: no");
  return yes;
}

void ScriptedUi::ReportError(std::string_view text) {
  log.push_back("error: " + std::string(text));
}

void ScriptedUi::Unload(host::Form& form) {
  // Hide runs before the unload entry is logged, so that entry comes after whatever hiding
  // records.
  Hide(form);
  log.push_back("unload: " + form.Name());
}

}  // namespace arv::doubles
