// The record of a run, as one JSON document at the path in
// TARNHOLT_FAKE_WEBVIEW_RECORD (README.md lists its keys). Written whole to a
// temporary file and renamed over the old one, so a reader never sees half.
#include <cstdio>

#include "page_text.h"
#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

// Turns a Session into indented JSON text and puts it on disk. WriteRecord checks that a target
// path is set, has RecordText build the whole document in memory, and only then touches the file
// system. RecordText opens the root object and fills it in a fixed order, with WriteController and
// WritePage adding their parts through the same JsonWriter. The writer tracks commas and
// indentation but does not check structure: callers must pair Open with Close and follow a Key
// with one value.
class JsonWriter {
public:
    void Open(char bracket) {
        // Runs before the push, because the comma belongs to the enclosing level and first_.back()
        // still refers to it here.
        Separate();
        out_ += bracket;
        first_.push_back(true);
    }
    // Needs a matching Open, since back() on an empty vector is undefined. The level is popped
    // before NewLine so the bracket lines up with the line that opened it; an empty level closes
    // at once, as in [].
    void Close(char bracket) {
        bool empty = first_.back();
        first_.pop_back();
        if (!empty) NewLine();
        out_ += bracket;
    }
    // Leaves after_key_ set, so the value that follows stays on the key's line and gets no comma
    // of its own.
    JsonWriter& Key(std::string_view key) {
        Separate();
        out_ += JsonQuote(key) + ": ";
        after_key_ = true;
        return *this;
    }
    void Str(std::string_view v) { Raw(JsonQuote(v)); }
    void Bool(bool v) { Raw(v ? "true" : "false"); }
    void Int(long long v) { Raw(std::to_string(v)); }
    void Null() { Raw("null"); }
    void OptStr(const std::optional<std::string>& v) { v ? Str(*v) : Null(); }
    void OptBool(const std::optional<bool>& v) { v ? Bool(*v) : Null(); }
    // The callback must write one complete value per item; an item written as several values would
    // become several array elements.
    template <class T, class F>
    void Array(const T& items, F each) {
        Open('[');
        for (const auto& item : items) each(item);
        Close(']');
    }
    void Strings(const std::vector<std::string>& items) {
        Array(items, [this](const std::string& v) { Str(v); });
    }
    // Gives out a mutable reference so that RecordText can move the finished text out.
    std::string& Text() { return out_; }

private:
    void Raw(std::string_view v) {
        Separate();
        out_ += v;
    }
    // Called before a key, value or opening bracket. With {"a":1,"b":2}, key a finds the level
    // empty and gets a line break only, 1 follows its key directly, and key b gets a comma and a
    // line break.
    void Separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        // The root value has no enclosing level, so nothing goes before it.
        if (first_.empty()) return;
        if (!first_.back()) out_ += ',';
        first_.back() = false;
        NewLine();
    }
    void NewLine() { out_.append("\n").append(first_.size() * 2, ' '); }

    std::string out_;
    // One entry per open bracket, true until that level receives its first member. Its size is
    // also the indentation depth.
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Eight hex digits after the prefix: S_OK gives 0x00000000 and E_INVALIDARG gives 0x80070057. With
// the terminator that is 11 characters.
std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
    return buf;
}

// Writes one complete object, so the caller must have written its key first. A property the client
// has not set appears as null rather than as the default its getter would report.
void WriteController(JsonWriter& w, const Session& s) {
    w.Open('{');
    w.Key("parent_window").Bool(s.parent != nullptr);
    w.Key("visible").OptBool(s.visible);
    w.Key("bounds");
    if (s.bounds) {
        w.Open('{');
        w.Key("left").Int(s.bounds->left);
        w.Key("top").Int(s.bounds->top);
        w.Key("right").Int(s.bounds->right);
        w.Key("bottom").Int(s.bounds->bottom);
        w.Close('}');
    } else {
        w.Null();
    }
    w.Key("background");
    if (s.background) {
        w.Open('{');
        w.Key("a").Int(s.background->a);
        w.Key("r").Int(s.background->r);
        w.Key("g").Int(s.background->g);
        w.Key("b").Int(s.background->b);
        w.Close('}');
    } else {
        w.Null();
    }
    w.Key("focus_moves").Array(s.focus_moves, [&](int reason) { w.Int(reason); });
    w.Key("position_notifications").Int(s.position_notifications);
    w.Key("closed").Bool(s.closed);
    w.Close('}');
}

// Adds keys to the object the caller has open, unlike WriteController, which opens its own.
void WritePage(JsonWriter& w, const Session& s) {
    w.Key("resources").Array(s.resources, [&](const ResourceRecord& r) {
        w.Open('{');
        w.Key("uri").Str(r.uri);
        w.Key("path").Str(PathOf(r.uri));
        w.Key("from").Str(r.from);
        w.Key("context").Str(ResourceContextName(r.context));
        w.Key("error").Str(r.error);
        w.Key("status").Int(r.status);
        w.Key("reason").Str(r.reason);
        w.Key("content_type").Str(r.content_type);
        w.Key("headers").Str(r.headers);
        w.Key("size").Int(static_cast<long long>(r.size));
        w.Key("md5").Str(r.md5);
        w.Close('}');
    });
    w.Key("messages").Array(s.messages, [&](const PageMessage& m) {
        w.Open('{');
        w.Key("text").Str(m.text);
        w.Key("source").OptStr(m.source);
        w.Key("id");
        m.id ? w.Int(*m.id) : w.Null();
        w.Key("method").Str(m.method);
        w.Key("delivered").Bool(m.delivered);
        w.Key("hresult").Str(Hex(m.result));
        w.Key("reply").OptStr(m.reply);
        w.Close('}');
    });
    w.Key("replies").Array(s.replies, [&](const Reply& r) {
        w.Open('{');
        w.Key("via").Str(r.via);
        w.Key("id").Int(r.id);
        w.Key("text").Str(r.text);
        w.Close('}');
    });
    w.Key("posted_json").Strings(s.posted_json);
    w.Key("executed_scripts").Strings(s.executed_scripts);
    w.Key("context_menus").Array(s.context_menus, [&](const ContextMenuCase& c) {
        w.Open('{');
        w.Key("editable").Bool(c.editable);
        w.Key("has_selection").Bool(c.selection);
        w.Key("raised").Bool(c.raised);
        w.Key("handled").Bool(c.handled);
        w.Key("items").Strings(c.items);
        w.Close('}');
    });
    // Both lists share one shape and differ in the name under which the flag is written.
    auto uri_cases = [&](std::string_view key, const std::vector<UriCase>& cases,
                         std::string_view flag) {
        w.Key(key).Array(cases, [&](const UriCase& c) {
            w.Open('{');
            w.Key("uri").Str(c.uri);
            w.Key("raised").Bool(c.raised);
            w.Key(flag).Bool(c.flag);
            w.Close('}');
        });
    };
    uri_cases("navigation_starting", s.navigation_starting, "cancel");
    uri_cases("new_windows", s.new_windows, "handled");
}

std::string RecordText(Session& s) {
    JsonWriter w;
    w.Open('{');
    w.Key("finished").Bool(s.finished);
    w.Key("entry");
    w.Open('{');
    w.Key("attempt").Int(s.attempt);
    w.Key("check_running_instance").Bool(s.check_running_instance);
    w.Key("runtime_type").Int(s.runtime_type);
    w.Key("user_data_folder").OptStr(s.user_data_folder);
    w.Key("has_options").Bool(s.has_options);
    w.Key("apartment").Str(s.apartment);
    w.Close('}');
    w.Key("handler_iids");
    w.Open('{');
    for (const auto& [name, answers] : s.handler_iids) w.Key(name).Bool(answers);
    w.Close('}');
    w.Key("controller");
    WriteController(w, s);
    w.Key("settings");
    w.Open('{');
    // Settings the client has not put are left out, so a false here means it was set to false.
    for (size_t i = 0; i < kBoolSettings.size(); ++i)
        if (s.settings_put[i]) w.Key(kBoolSettings[i].name).Bool(*s.settings_put[i]);
    w.Close('}');
    w.Key("navigations").Strings(s.navigations);
    w.Key("reloads").Int(s.reloads);
    w.Key("filters").Array(s.filters, [&](const std::pair<std::string, int>& f) {
        w.Open('{');
        w.Key("uri").Str(f.first);
        w.Key("context").Str(ResourceContextName(f.second));
        w.Close('}');
    });
    w.Key("document_scripts").Strings(s.document_scripts);
    w.Key("handlers_added");
    w.Open('{');
    // Events without a handler are listed too, with the count 0.
    for (int e = 0; e < kEventCount; ++e)
        w.Key(EventName(static_cast<Event>(e))).Int(s.handlers_added[e]);
    w.Close('}');
    WritePage(w, s);
    // The call counts, unexpected requests and errors are changed under this lock by Enter and the
    // Note functions, so it is held while they are read.
    std::lock_guard g(s.lock);
    w.Key("calls");
    w.Open('{');
    for (const auto& [name, count] : s.calls) w.Key(name).Int(count);
    w.Close('}');
    w.Key("unexpected").Strings(s.unexpected);
    w.Key("errors").Strings(s.errors);
    w.Close('}');
    // Text() returns a reference, so without the move the whole document would be copied.
    return std::move(w.Text());
}

}  // namespace

void WriteRecord(Session& s) {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_RECORD", path, MAX_PATH * 2);
    // Zero means the variable is unset or empty. A value too long for the buffer returns the size
    // it needs, so 519 characters still fit and anything longer gives no record.
    if (n == 0 || n >= MAX_PATH * 2) return;
    std::string text = RecordText(s);
    // A sibling of the target lies on the same volume, which the rename needs, as no copying is
    // allowed in the move flags.
    std::wstring temp = std::wstring(path) + L".partial";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    // The file was opened without sharing, so the rename would fail while this handle is open.
    CloseHandle(file);
    // After a short write or a failed rename the partial file is removed and the earlier record
    // stays as it was.
    if (!ok || !MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(temp.c_str());
}

}  // namespace fake_webview2
