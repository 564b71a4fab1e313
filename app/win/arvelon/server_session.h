// The real server as the CAD program meets it, for a scripted session:
// started by COM from its ProgID (or by hand, with a fixed locale and clock,
// for tests), called from a thread of its own while this thread serves the
// CAD object and watches for the server's message boxes, and driven through
// its real windows with the messages a person's input produces.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/script_line.h"
#include "app/transcript.h"
#include "platform/win/windows_api.h"

namespace arv::win_stand_in {

struct ServerStart {
  // Given either, the program starts the registered server itself with
  // -Embedding and these, before it creates the object.
  std::optional<std::string> locale;
  std::optional<std::string> now;
};

class ServerSession : public app::ScriptDriver {
 public:
  ServerSession(app::Transcript& transcript, std::function<void(std::vector<std::string>)> select,
                const ServerStart& start);
  ~ServerSession() override;
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  void Carry(const app::ScriptLine& line) override;
  // Lets the object go; a server that still holds a dialog then is ended,
  // as the CAD program's end would end it.
  void End();
  bool Ended() override;

 private:
  void Create(const ServerStart& start);
  void Start(const ServerStart& start);
  void Call(const std::string& mode);
  // Runs `action` on a thread of its own while this thread serves the CAD
  // object and answers the server's boxes; then waits until the server is
  // idle with no box pending.
  void Perform(const std::function<void()>& action);
  void AnswerBoxes();
  void Settle();
  // Ends the server's message loop; kills it only when that does not help.
  void Quit();
  bool quitting_ = false;

  // The server's top-level windows of that class.
  std::vector<HWND> WindowsOfServer(const wchar_t* window_class) const;
  HWND Form(const std::string& name, bool shown) const;
  HWND Control(const app::ScriptLine& line) const;
  void Act(const app::ScriptLine& line);
  std::string Dump(const std::string& form) const;

  app::Transcript& transcript_;
  std::function<void(std::vector<std::string>)> select_;
  std::deque<bool> answers_;
  bool no_answer_ = false;
  DWORD git_cookie_ = 0;
  IGlobalInterfaceTable* git_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  std::set<HWND> answered_;
};

}  // namespace arv::win_stand_in
