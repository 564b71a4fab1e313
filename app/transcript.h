// The transcript of a session without windows: one event a line on an
// output stream, flushed as it happens, so another program can read what a
// line of its script did before it writes the next. In texts a carriage
// return is written \r, a line feed \n and a backslash \\.
#pragma once

#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "src/host/forms.h"

namespace arv::app {

class Transcript {
 public:
  explicit Transcript(std::ostream& out) : out_(out) {}
  // "kind: text", the text escaped.
  void Event(std::string_view kind, std::string_view text);
  // A line as it stands (the JSON of a dump, "ended").
  void Raw(std::string_view line);

 private:
  std::ostream& out_;
};

std::string EscapeText(std::string_view text);

// A question came and no answer was queued for it: the session cannot go on.
class NoAnswer : public std::runtime_error {
 public:
  NoAnswer() : std::runtime_error("a question came with no queued answer") {}
};

// The windowing seam of a scripted session: messages, questions and errors
// go to the transcript; questions take the answers the script queued.
class TranscriptUi : public host::Windowing {
 public:
  explicit TranscriptUi(Transcript& transcript) : transcript_(transcript) {}

  void Queue(bool yes) { answers_.push_back(yes); }
  std::size_t Queued() const { return answers_.size(); }

  void MsgBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ReportError(std::string_view text) override;

 private:
  Transcript& transcript_;
  std::deque<bool> answers_;
};

}  // namespace arv::app
