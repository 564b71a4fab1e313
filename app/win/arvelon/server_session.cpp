/*
 * Runs a scripted session against the registered out-of-process automation server. Start finds the
 * server's program, optionally launches it suspended with locale and clock arguments and waits on
 * a ready event, creates the object, works out the server's process id, and stores the IDispatch
 * in the global interface table. Carry dispatches each script line: Call invokes StartArvelon on a
 * worker thread, Act drives dialog controls with window messages, and Dump writes a form as JSON.
 * Every action goes through Perform, which pumps this thread's messages and answers message boxes
 * from the queued answers while the worker blocks, then lets Settle wait until the server is idle.
 * End and Quit release the object and then let or make the process exit.
 */
#include "app/win/arvelon/server_session.h"

#include <tlhelp32.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/win/ui/drive.h"
#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win_stand_in {

namespace {

using app::ScriptError;
using app::ScriptLine;
using Verb = ScriptLine::Verb;
using win::Narrow;
using win::Wide;
namespace drive = win::drive;

constexpr wchar_t kProgId[] = L"AcadArvelon.VTAClass";

// How long the server may take to start, and to become idle after a line.
constexpr DWORD kStartMs = 30000;
// kStartMs bounds the wait for the ready event of a hand-started server. kSettleMs is one minute,
// after which Settle returns even if the server never became idle.
constexpr ULONGLONG kSettleMs = 60000;

// Builds "what: <system text for the HRESULT>", passing the HRESULT to SystemMessage as an
// unsigned long.
std::string Failure(const std::string& what, HRESULT result) {
  return what + ": " + win::SystemMessage(static_cast<unsigned long>(result));
}

// The program COM starts for the class: its LocalServer32, unquoted.
std::wstring ServerProgram(const CLSID& clsid) {
  wchar_t* text = nullptr;
  StringFromCLSID(clsid, &text);
  const std::wstring key = L"CLSID\\" + std::wstring(text) + L"\\LocalServer32";
  CoTaskMemFree(text);
  wchar_t value[MAX_PATH * 2] = {};
  // RegGetValueW takes the size in bytes, not characters. A longer value fails and ends at the
  // throw below.
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    throw base::Error("the server of AcadArvelon.VTAClass is not registered (" + Narrow(key) + ")");
  }
  std::wstring program = value;
  // Registration stores the path in quotes, so the first quoted span is taken: "C:\a\srv.exe" -x
  // gives C:\a\srv.exe. With no closing quote, everything after the opening quote is kept. An
  // unquoted value is returned whole, arguments included.
  if (program.starts_with(L"\"")) {
    const std::size_t end = program.find(L'"', 1);
    program = program.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  return program;
}

// The part after the last back or forward slash, or the whole path if there is none. For example,
// C:\a\srv.exe gives srv.exe, which is the form szExeFile holds.
std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Ids of every running process whose executable name matches, ignoring case. The list is empty
// when the snapshot cannot be taken.
std::vector<DWORD> ProcessesNamed(const std::wstring& name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

// The owning process id, which WindowsOfServer compares with process_id_.
DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// Drains this thread's queue without blocking. The server's calls back into this thread arrive as
// messages, so every wait loop here calls it.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Blocks until the target window's thread handles the message. Actions call it only inside
// Perform, so the worker blocks rather than this thread.
LRESULT Send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
  return SendMessageW(window, message, w, l);
}

// Reading a window back: the server answers at once when it is idle, which
// it is between lines.
LRESULT Read(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

std::string TextOf(HWND window) {
  return Narrow(drive::TextOf(window));
}

// Style bits, used to split button types and to test a control's own WS_VISIBLE bit.
DWORD StyleOf(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

// refuse in Act indexes its kNames by this enum's value, so both lists must keep the same order
// and the same ten entries.
enum class Kind { kLabel, kFrame, kButton, kCheckBox, kTextBox, kComboBox, kListBox, kTabStrip, kColor, kOther };

Kind KindOf(HWND window) {
  // Standard classes are compared without case; the colour class is compared exactly.
  const std::wstring klass = drive::ClassOf(window);
  if (CompareStringOrdinal(klass.c_str(), -1, L"Static", -1, TRUE) == CSTR_EQUAL) return Kind::kLabel;
  if (CompareStringOrdinal(klass.c_str(), -1, L"Edit", -1, TRUE) == CSTR_EQUAL) return Kind::kTextBox;
  if (CompareStringOrdinal(klass.c_str(), -1, L"ComboBox", -1, TRUE) == CSTR_EQUAL) return Kind::kComboBox;
  if (CompareStringOrdinal(klass.c_str(), -1, L"ListBox", -1, TRUE) == CSTR_EQUAL) return Kind::kListBox;
  if (CompareStringOrdinal(klass.c_str(), -1, L"SysTabControl32", -1, TRUE) == CSTR_EQUAL) {
    return Kind::kTabStrip;
  }
  if (klass == drive::kColorClass) return Kind::kColor;
  if (CompareStringOrdinal(klass.c_str(), -1, L"Button", -1, TRUE) == CSTR_EQUAL) {
    // BS_TYPEMASK isolates the button type. Group boxes become frames, two- and three-state check
    // boxes become check boxes, and every other type, radio buttons included, counts as a button.
    switch (StyleOf(window) & BS_TYPEMASK) {
      case BS_GROUPBOX:
        return Kind::kFrame;
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
        return Kind::kCheckBox;
      default:
        return Kind::kButton;
    }
  }
  return Kind::kOther;
}

// The named windows below a form, in the order of the form's controls.
std::vector<HWND> ControlsOf(HWND form) {
  std::vector<HWND> found;
  // A std::function is used so that the lambda can call itself on each child.
  std::function<void(HWND)> walk = [&](HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (!drive::NameOf(child).empty()) found.push_back(child);
      walk(child);
    }
  };
  walk(form);
  std::stable_sort(found.begin(), found.end(),
                   [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
  return found;
}

}  // namespace

// All of start-up runs here, so a failure reaches the caller as an exception from the constructor.
ServerSession::ServerSession(app::Transcript& transcript,
                             std::function<void(std::vector<std::string>)> select,
                             const ServerStart& start)
    : transcript_(transcript), select_(std::move(select)) {
  Create(start);
}

ServerSession::~ServerSession() {
  // End still needs process_, so the handle is closed only after it.
  End();
  if (process_ != nullptr) CloseHandle(process_);
}

void ServerSession::End() {
  if (git_ != nullptr) {
    // Revoking releases the table's reference to the server object, which may be the last one a
    // client held.
    git_->RevokeInterfaceFromGlobal(git_cookie_);
    git_->Release();
    git_ = nullptr;
  }
  if (process_ == nullptr) return;
  // Let go, a server with no dialog loaded ends by itself; its last words
  // may still need this thread (a call back into the drawing). One that
  // holds a dialog is told to quit, as when the CAD program closes.
  const bool holds_dialog = !WindowsOfServer(drive::kFormClass).empty();
  // A server holding a dialog gets no grace period and goes straight to Quit. Otherwise it has up
  // to 500 ms to exit on its own.
  const ULONGLONG until = GetTickCount64() + (holds_dialog ? 0 : 500);
  while (!Ended() && GetTickCount64() < until) {
    PumpMessages();
    // Wakes when the process ends or any input arrives, or after 20 ms, so callbacks are served
    // while waiting.
    MsgWaitForMultipleObjects(1, &process_, FALSE, 20, QS_ALLINPUT);
  }
  if (!Ended()) Quit();
}

void ServerSession::Quit() {
  // The server's thread ends its loop and revokes its class before the
  // process ends. A process killed instead leaves its class registered
  // under Wine, and every later creation fails.
  // Its first thread runs the loop.
  DWORD thread = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // Stops at the first thread owned by the server that the snapshot lists. If none is found, no
    // message is posted and only the timed wait and termination follow.
    for (BOOL more = Thread32First(snapshot, &entry); more && thread == 0;
         more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == process_id_) thread = entry.th32ThreadID;
    }
    CloseHandle(snapshot);
  }
  if (thread != 0) PostThreadMessageW(thread, WM_QUIT, 0, 0);
  // Up to ten seconds to exit cleanly, pumping meanwhile so the server's last calls back into this
  // thread can be served.
  const ULONGLONG until = GetTickCount64() + 10000;
  while (!Ended() && GetTickCount64() < until) {
    PumpMessages();
    MsgWaitForMultipleObjects(1, &process_, FALSE, 20, QS_ALLINPUT);
  }
  if (!Ended()) {
    // Last resort, followed by up to five seconds for the process to disappear.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
}

// process_ is set only once the server was started by hand or found after creation. Either way it
// is quit before the error is rethrown.
void ServerSession::Create(const ServerStart& start) {
  try {
    Start(start);
  } catch (...) {
    // A server started by hand and never given a client would wait for one
    // for good.
    if (process_ != nullptr && !Ended()) Quit();
    throw;
  }
}

void ServerSession::Start(const ServerStart& start) {
  CLSID clsid{};
  // The ProgID gives the CLSID, and ServerProgram then reads that class's LocalServer32 entry.
  HRESULT result = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(result)) throw base::Error(Failure("AcadArvelon.VTAClass is not registered", result));
  const std::wstring program = ServerProgram(clsid);

  // Either option makes this code start the server itself. Without options, COM starts it during
  // CoCreateInstance.
  if (start.locale || start.now) {
    // Started by hand, suspended until the sign that it serves its class
    // can be named after it.
    std::wstring command = L"\"" + program + L"\" -Embedding";
    if (start.locale) command += L" --locale " + Wide(*start.locale);
    if (start.now) command += L" --now \"" + Wide(*start.now) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command buffer, hence data() on a non-const string.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info)) {
      throw base::Error("cannot start " + Narrow(program) + ": " + win::SystemMessage(GetLastError()));
    }
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
    const std::wstring ready_name = L"Arvelon.Ready." + std::to_wstring(process_id_);
    // The manual-reset event is created unset, before the thread resumes, so it exists whatever
    // the server does first.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    const HANDLE waits[] = {ready, process_};
    // Index 0 is the ready event and index 1 is process exit. A timeout or failed wait is reported
    // as not being in time.
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStartMs);
    CloseHandle(ready);
    if (woke != WAIT_OBJECT_0) {
      throw base::Error(Narrow(program) + (woke == WAIT_OBJECT_0 + 1 ? " ended before it served its class"
                                                                        : " did not serve its class in time"));
    }
  }

  // The same-named processes before creation, so that a new one can be told apart afterwards.
  const std::vector<DWORD> before = ProcessesNamed(FileName(program));
  IDispatch* object = nullptr;
  // Out of process only. A hand-started server is already running, and COM connects to it.
  result = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&object));
  if (FAILED(result)) throw base::Error(Failure("cannot create AcadArvelon.VTAClass", result));
  if (process_ == nullptr) {
    // COM started it: the one of that name that was not there before (or
    // the one already running that COM gave the object from).
    const std::vector<DWORD> after = ProcessesNamed(FileName(program));
    // A new id always wins. An old id is taken only while nothing is chosen yet. With before {10}
    // and after {10, 42}, 10 is taken first and then replaced by 42. If after is empty, the id
    // stays 0 and OpenProcess below fails.
    for (DWORD id : after) {
      if (std::find(before.begin(), before.end(), id) == before.end() || process_id_ == 0) {
        process_id_ = id;
      }
    }
    // SYNCHRONIZE allows the waits on process_, and PROCESS_TERMINATE allows the last resort in
    // Quit.
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                           process_id_);
    if (process_ == nullptr) {
      object->Release();
      throw base::Error("cannot find the process of " + Narrow(program));
    }
  }
  // The object belongs to this thread's apartment. The table hands the worker in Call a pointer
  // usable on its own thread.
  result = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git_));
  if (SUCCEEDED(result)) result = git_->RegisterInterfaceInGlobal(object, IID_IDispatch, &git_cookie_);
  // The table holds its own reference, so the local one is dropped whether registration worked or
  // not.
  object->Release();
  if (FAILED(result)) throw base::Error(Failure("cannot share the object between threads", result));
}

bool ServerSession::Ended() {
  // A zero-timeout poll of the process handle.
  return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

void ServerSession::Perform(const std::function<void()>& action) {
  // Unnamed and manual-reset. The worker sets it after action, even when action throws.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::exception_ptr fault;
  // The worker captures locals by reference; the join below keeps them alive until it is done.
  std::thread worker([&] {
    try {
      action();
    } catch (...) {
      fault = std::current_exception();
    }
    SetEvent(done);
  });
  // The server's calls into the drawing arrive as messages, many in a
  // presentation: they are served at once, the boxes looked for only now
  // and then (looking asks every top-level window).
  ULONGLONG look = 0;
  for (;;) {
    // Leaves once the worker signals done; otherwise waits up to 20 ms and then pumps.
    if (MsgWaitForMultipleObjects(1, &done, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    PumpMessages();
    // Boxes are scanned at most every 20 ms.
    if (GetTickCount64() < look) continue;
    look = GetTickCount64() + 20;
    AnswerBoxes();
    // A question nobody answers would hold the server for good: it is told
    // to quit, as the in-process session ends the call.
    if (no_answer_ && !quitting_) {
      // quitting_ ensures Quit runs once; the loop then waits for the worker to finish.
      quitting_ = true;
      Quit();
    }
  }
  worker.join();
  CloseHandle(done);
  // An exception from the action is rethrown before Settle, so no settling follows it.
  if (fault) std::rethrow_exception(fault);
  Settle();
  // no_answer_ is not cleared in this code, so every later Perform also ends with NoAnswer, and
  // Settle returns at once.
  if (no_answer_) throw app::NoAnswer();
}

void ServerSession::AnswerBoxes() {
  // Drops destroyed boxes, so a window handle reused later is not mistaken for one already
  // answered.
  std::erase_if(answered_, [](HWND box) { return !IsWindow(box); });
  for (HWND box : WindowsOfServer(drive::kMessageBoxClass)) {
    if (!IsWindowVisible(box) || answered_.contains(box)) continue;
    // After an unanswered question, no further boxes are handled.
    if (no_answer_) return;
    answered_.insert(box);
    const std::string text = Narrow(drive::MessageText(box));
    // A Yes button marks a question. Answers are taken first in, first out from the kAnswer lines.
    if (GetDlgItem(box, IDYES) != nullptr) {
      transcript_.Event("question", text);
      if (answers_.empty()) {
        no_answer_ = true;
        return;
      }
      const bool yes = answers_.front();
      answers_.pop_front();
      transcript_.Event("answer", yes ? "yes" : "no");
      // Posted rather than sent, so this thread does not wait on the server's modal loop.
      PostMessageW(GetDlgItem(box, yes ? IDYES : IDNO), BM_CLICK, 0, 0);
    } else {
      transcript_.Event(drive::IsErrorBox(box) ? "error" : "message", text);
      // Other boxes are logged as error or message and confirmed with OK.
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
  }
}

// Returns after two checks in a row, about 10 ms apart, that both find the server idle with no box
// shown. A shown box or a busy server resets the count to 0. It also returns when the process
// ends, after kSettleMs, or once a question went unanswered.
void ServerSession::Settle() {
  // Idle twice in a row with no box of the server left: what the line set
  // going (a box, a message the server posted itself) is over.
  int idle = 0;
  const ULONGLONG until = GetTickCount64() + kSettleMs;
  while (idle < 2 && GetTickCount64() < until && !no_answer_) {
    PumpMessages();
    AnswerBoxes();
    if (Ended()) return;
    const std::vector<HWND> boxes = WindowsOfServer(drive::kMessageBoxClass);
    const bool box_shown = std::any_of(boxes.begin(), boxes.end(), IsWindowVisible);
    // WaitForInputIdle returns WAIT_TIMEOUT while the server is not waiting for input. Any other
    // result, a failure included, counts as idle.
    const bool waiting = !box_shown && WaitForInputIdle(process_, 0) != WAIT_TIMEOUT;
    idle = waiting ? idle + 1 : 0;
    // Sleeps up to 10 ms, waking early on input or on the process ending.
    MsgWaitForMultipleObjects(1, &process_, FALSE, 10, QS_ALLINPUT);
  }
}

void ServerSession::Call(const std::string& mode) {
  std::string error;
  bool raised = false;
  HRESULT failed = S_OK;
  Perform([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IDispatch* object = nullptr;
    HRESULT result =
        git_->GetInterfaceFromGlobal(git_cookie_, IID_IDispatch, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(result)) {
      DISPID id = 0;
      // Kept in a mutable array because GetIDsOfNames takes LPOLESTR, not a const pointer.
      wchar_t name[] = L"StartArvelon";
      LPOLESTR names[] = {name};
      result = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
      if (SUCCEEDED(result)) {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocString(Wide(mode).c_str());
        // One positional argument and no named ones.
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXCEPINFO exception{};
        result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                &answer, &exception, nullptr);
        if (result == DISP_E_EXCEPTION) {
          raised = true;
          // The description may be filled in late; after logging, each string of the exception is
          // freed.
          if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
          error = exception.bstrDescription != nullptr ? Narrow(exception.bstrDescription) : "";
          SysFreeString(exception.bstrSource);
          SysFreeString(exception.bstrDescription);
          SysFreeString(exception.bstrHelpFile);
        } else if (FAILED(result)) {
          failed = result;
        }
        VariantClear(&answer);
        VariantClear(&argument);
      }
      object->Release();
    }
    // Also records failures of GetInterfaceFromGlobal and GetIDsOfNames, which skip the inner
    // branch.
    if (FAILED(result) && result != DISP_E_EXCEPTION) failed = result;
    CoUninitialize();
  });
  if (raised) transcript_.Event("error", error);
  if (failed != S_OK) {
    // A server that ends itself during the call breaks the connection: that
    // is its way to end, not an error of the call.
    if (WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0) {
      transcript_.Event("error", Failure("StartArvelon failed", failed));
    }
  }
}

std::vector<HWND> ServerSession::WindowsOfServer(const wchar_t* window_class) const {
  std::vector<HWND> found;
  // With no parent, FindWindowExW walks top-level windows of the class in every process; only the
  // server's are kept.
  for (HWND window = FindWindowExW(nullptr, nullptr, window_class, nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, window_class, nullptr)) {
    if (ProcessOf(window) == process_id_) found.push_back(window);
  }
  return found;
}

// The first form of the server whose name matches is returned. Dump passes shown false so that
// hidden forms can still be read.
HWND ServerSession::Form(const std::string& name, bool shown) const {
  const std::wstring wide = Wide(name);
  for (HWND window : WindowsOfServer(drive::kFormClass)) {
    if (drive::NameOf(window) != wide) continue;
    if (shown && !IsWindowVisible(window)) throw ScriptError("form " + name + " is not shown");
    return window;
  }
  throw ScriptError("form '" + name + "' does not exist (yet)");
}

HWND ServerSession::Control(const ScriptLine& line) const {
  const HWND form = Form(line.form, true);
  const HWND control = drive::FindControl(form, Wide(line.control));
  if (control == nullptr) {
    throw ScriptError("form " + line.form + " has no control '" + line.control + "'");
  }
  if (!IsWindowEnabled(control)) throw ScriptError(line.control + " is disabled");
  // Tests the control's own WS_VISIBLE bit rather than IsWindowVisible, so hidden ancestors are
  // not considered.
  if ((StyleOf(control) & WS_VISIBLE) == 0) throw ScriptError(line.control + " is hidden");
  return control;
}

void ServerSession::Act(const ScriptLine& line) {
  // refuse always throws, so the code after it in each case runs only for the right kind of
  // control.
  const auto refuse = [&](const char* action, HWND control) {
    static const char* const kNames[] = {"a label", "a frame", "a command button", "a check box",
                                         "a text box", "a combo box", "a list box", "a tab strip",
                                         "a colour control", "a window"};
    throw ScriptError(std::string(action) + " is not possible on " + line.control + " (" +
                      kNames[static_cast<int>(KindOf(control))] + ")");
  };
  // Close needs only the form, so no control lookup runs.
  if (line.verb == Verb::kClose) {
    const HWND form = Form(line.form, true);
    Perform([form] { Send(form, WM_CLOSE); });
    return;
  }
  const HWND control = Control(line);
  const Kind kind = KindOf(control);
  const HWND parent = GetParent(control);
  // Cut to a WORD to fit the low half of MAKEWPARAM.
  const auto id = static_cast<WORD>(GetDlgCtrlID(control));
  // Starts as kDone, so verbs that never set answer pass the check at the end.
  LRESULT answer = drive::kDone;
  switch (line.verb) {
    case Verb::kSet: {
      HWND target = control;
      if (kind == Kind::kComboBox) target = drive::ComboEdit(control);
      // A combo box without an edit child is refused as well.
      if ((kind != Kind::kTextBox && kind != Kind::kComboBox) || target == nullptr) {
        refuse("typing", control);
      }
      const std::wstring text = Wide(line.text);
      // text outlives the call because Perform joins the worker before returning.
      Perform([&] { Send(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); });
      return;
    }
    case Verb::kPick: {
      if (kind != Kind::kComboBox && kind != Kind::kListBox) refuse("picking an entry", control);
      const bool combo = kind == Kind::kComboBox;
      const auto count = static_cast<int>(Read(control, combo ? CB_GETCOUNT : LB_GETCOUNT));
      // The count is read on this thread. -1 is allowed, and SETCURSEL with -1 clears the
      // selection; with three entries, -1 to 2 pass.
      if (line.number < -1 || line.number >= count) {
        throw ScriptError(line.control + " has no entry " + std::to_string(line.number) +
                          " (it has " + std::to_string(count) + ")");
      }
      Perform([&] {
        Send(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(line.number));
        // Setting the selection by message notifies nobody, so the parent gets the
        // selection-change notice a user's pick would send.
        Send(parent, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
             reinterpret_cast<LPARAM>(control));
      });
      return;
    }
    case Verb::kCheck:
      if (kind != Kind::kCheckBox) refuse("checking", control);
      // These are the unchecked, checked and indeterminate states of BM_SETCHECK.
      if (line.number < 0 || line.number > 2) throw ScriptError("a check box takes 0, 1 or 2");
      Perform([&] {
        Send(control, BM_SETCHECK, static_cast<WPARAM>(line.number));
        // BM_SETCHECK does not notify, so BN_CLICKED is sent to the parent by hand.
        Send(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
      });
      return;
    case Verb::kClick:
      if (kind != Kind::kButton && kind != Kind::kCheckBox) refuse("clicking", control);
      // BM_CLICK acts as a press and release, and the button notifies its parent itself.
      Perform([&] { Send(control, BM_CLICK); });
      return;
    case Verb::kDblClick:
      if (kind != Kind::kListBox) refuse("double-clicking", control);
      Perform([&] {
        // Only the notification is sent; the selection stays as it is.
        Send(parent, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(control));
      });
      return;
    case Verb::kTab: {
      if (kind != Kind::kTabStrip) refuse("selecting a tab", control);
      const std::vector<std::wstring> captions = drive::TabCaptions(control);
      // Exact, case-sensitive match on the caption; its position is the tab index sent.
      const auto found = std::find(captions.begin(), captions.end(), Wide(line.text));
      if (found == captions.end()) {
        throw ScriptError(line.control + " has no tab '" + line.text + "'");
      }
      const auto index = static_cast<WPARAM>(found - captions.begin());
      Perform([&] { answer = Send(control, drive::Message(drive::kSelectTabMessage), index); });
      break;
    }
    case Verb::kColor:
      if (kind != Kind::kColor) refuse("picking a colour", control);
      // Both ends are included, so 257 values pass.
      if (line.number < 0 || line.number > 256) throw ScriptError("a colour index is 0 to 256");
      Perform([&] {
        answer = Send(control, drive::Message(drive::kPickColorMessage),
                      static_cast<WPARAM>(line.number));
      });
      break;
    // No kind check applies here; the number goes to the control as it is.
    case Verb::kKey:
      Perform([&] {
        answer = Send(control, drive::Message(drive::kKeyMessage), static_cast<WPARAM>(line.number));
      });
      break;
    // Verbs without a case do nothing, and answer stays kDone.
    default:
      break;
  }
  if (answer == drive::kRefused) {
    throw ScriptError("the dialog refused '" + line.control + "' this action");
  }
}

// Each measure is read with the twips message, using kLeft, kTop, kWidth or kHeight as the
// selector. On timeout, Read yields 0.
std::string ServerSession::Dump(const std::string& name) const {
  using Json = nlohmann::ordered_json;
  const HWND form = Form(name, false);
  const UINT twips = drive::Message(drive::kTwipsMessage);
  Json controls = Json::object();
  for (HWND control : ControlsOf(form)) {
    Json j = Json::object();
    const Kind kind = KindOf(control);
    const auto list = [&](bool combo) {
      // The current selection, where -1 means none, followed by [text, item data] pairs for every
      // entry.
      j["index"] = static_cast<int>(Read(control, combo ? CB_GETCURSEL : LB_GETCURSEL));
      Json items = Json::array();
      const auto count = static_cast<int>(Read(control, combo ? CB_GETCOUNT : LB_GETCOUNT));
      for (int i = 0; i < count; ++i) {
        const auto length =
            static_cast<std::size_t>(Read(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i));
        // One extra character for the terminator, trimmed off after the copy.
        std::wstring text(length + 1, L'\0');
        Read(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        const auto data = static_cast<long>(Read(control, combo ? CB_GETITEMDATA : LB_GETITEMDATA, i));
        items.push_back(Json::array({Narrow(text), data}));
      }
      j["items"] = std::move(items);
    };
    switch (kind) {
      case Kind::kLabel:
      case Kind::kFrame:
      case Kind::kButton:
      case Kind::kOther:
        j["caption"] = TextOf(control);
        break;
      case Kind::kCheckBox:
        j["caption"] = TextOf(control);
        j["value"] = static_cast<int>(Read(control, BM_GETCHECK));
        break;
      case Kind::kTextBox:
        j["text"] = TextOf(control);
        break;
      case Kind::kComboBox:
        j["text"] = TextOf(control);
        list(true);
        break;
      case Kind::kListBox:
        list(false);
        break;
      case Kind::kTabStrip: {
        j["index"] = static_cast<int>(Read(control, drive::Message(drive::kSelectedTabMessage)));
        Json items = Json::array();
        for (const std::wstring& tab : drive::TabCaptions(control)) {
          // Tabs get 0 as their data, so they share the [text, data] shape of list entries.
          items.push_back(Json::array({Narrow(tab), 0}));
        }
        j["items"] = std::move(items);
        break;
      }
      case Kind::kColor:
        j["value"] = static_cast<int>(Read(control, drive::Message(drive::kColorMessage)));
        break;
    }
    j["enabled"] = IsWindowEnabled(control) != FALSE;
    j["visible"] = (StyleOf(control) & WS_VISIBLE) != 0;
    j["left"] = static_cast<int>(Read(control, twips, drive::kLeft));
    j["top"] = static_cast<int>(Read(control, twips, drive::kTop));
    j["width"] = static_cast<int>(Read(control, twips, drive::kWidth));
    j["height"] = static_cast<int>(Read(control, twips, drive::kHeight));
    // Keyed by name, so a later control with the same name replaces an earlier one.
    controls[Narrow(drive::NameOf(control))] = std::move(j);
  }
  const Json dump{
      {"form", name},
      {"caption", TextOf(form)},
      {"visible", IsWindowVisible(form) != FALSE},
      {"topmost", (GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0},
      {"width", static_cast<int>(Read(form, twips, drive::kWidth))},
      {"height", static_cast<int>(Read(form, twips, drive::kHeight))},
      {"controls", std::move(controls)}};
  // Compact output on a single line. Invalid UTF-8 is replaced instead of making dump throw.
  return dump.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ServerSession::Carry(const ScriptLine& line) {
  switch (line.verb) {
    case Verb::kNothing:
      return;
    case Verb::kSelect:
      select_(line.handles);
      return;
    case Verb::kCall:
      Call(line.text);
      return;
    case Verb::kAnswer:
      // Only queued here; AnswerBoxes takes it for the next question.
      answers_.push_back(line.yes);
      return;
    case Verb::kDump:
      transcript_.Raw("state: " + Dump(line.form));
      return;
    default:
      // Every verb not handled above goes to Act, where unknown ones do nothing.
      Act(line);
  }
}

}  // namespace arv::win_stand_in
