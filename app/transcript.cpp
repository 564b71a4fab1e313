/*
 * Writes session events as one escaped line each, flushed at once. It also serves the scripted
 * windowing: messages and errors become events, and questions take answers in the order they were
 * queued.
 */
#include "app/transcript.h"

namespace arv::app {

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Transcript::Event(std::string_view kind, std::string_view text) {
  out_ << kind << ": " << EscapeText(text) << '\n';
  out_.flush();
}

void Transcript::Raw(std::string_view line) {
  out_ << line << '\n';
  out_.flush();
}

void TranscriptUi::MsgBox(std::string_view text) {
  transcript_.Event("message", text);
}

bool TranscriptUi::AskYesNo(std::string_view text) {
  // The question is written before the check, so the transcript shows it even when NoAnswer ends
  // the session.
  transcript_.Event("question", text);
  if (answers_.empty()) throw NoAnswer();
  const bool yes = answers_.front();
  answers_.pop_front();
  transcript_.Event("answer", yes ? "yes" : "no");
  return yes;
}

void TranscriptUi::ReportError(std::string_view text) {
  transcript_.Event("error", text);
}

}  // namespace arv::app
