// Loopback delivery service for the preparation benchmark.
//
//   bench-file-server ROOT PORT_FILE
//
// Serves ROOT/files/<path> under /files/<path> and the file-list document
// ROOT/docs/<client>.json under /3/client/<client>, with "{{BASE}}" in the
// document replaced by this server's own address, so generated data does not
// depend on the port. Binds 127.0.0.1 on a free port and writes the port to
// PORT_FILE once it accepts connections. SIGINT/SIGTERM stop it cleanly.
//
// Bodies are streamed from the file in slices rather than read whole (as a
// mount point would), so a 1 GiB file costs the server no 1 GiB of memory and
// the first byte leaves at once; ranges come from httplib's provider support.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kSlice = 1024 * 1024;
constexpr size_t kWorkers = 16;

// A request path may not climb out of the served folder.
bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/') return false;
    std::istringstream parts(rel);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

// One pass into a new string: replacing in place moves the rest of a 2 MB
// document at every one of its 10,000 addresses, which the benchmark would
// then count against the launcher.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    out.append(text, done, std::string::npos);
    return out;
}

// Each document filled in once and then served as it stands, as a static
// server would: filling 20 MB per request counted about 0.3 s of the 100k
// series' wall time against the launcher. A changed file is filled again.
class DocumentCache {
public:
    std::shared_ptr<const std::string> Get(const std::string& path, const std::string& base) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return nullptr;
        std::lock_guard lock(mu_);
        Entry& entry = entries_[path];
        if (!entry.doc || entry.size != st.st_size ||
            entry.mtime != st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec) {
            std::string raw;
            if (!ReadWhole(path, raw)) return nullptr;
            entry.doc = std::make_shared<const std::string>(ReplaceAll(raw, "{{BASE}}", base));
            entry.size = st.st_size;
            entry.mtime = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
        }
        return entry.doc;
    }

private:
    struct Entry {
        std::shared_ptr<const std::string> doc;
        off_t size = 0;
        long long mtime = 0;
    };
    std::mutex mu_;
    std::map<std::string, Entry> entries_;
};

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

void ServeFile(const std::string& root, const httplib::Request& req, httplib::Response& res) {
    const std::string rel = req.matches[1];
    if (!SafeRelative(rel)) {
        res.status = 400;
        return;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open((root + "/files/" + rel).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        res.status = 404;
        return;
    }
    res.set_content_provider(static_cast<size_t>(st.st_size), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 thread_local std::vector<char> buf(kSlice);
                                 const ssize_t got =
                                     ::pread(file->fd, buf.data(), std::min(length, kSlice),
                                             static_cast<off_t>(offset));
                                 if (got <= 0) return false;
                                 return sink.write(buf.data(), static_cast<size_t>(got));
                             });
}

bool WritePortFile(const std::string& path, int port) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT_FILE\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string port_file = argv[2];

    // Blocked before any thread starts, so only the waiter below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(30);
    server.set_tcp_nodelay(true);

    std::string base;
    DocumentCache documents;
    server.Get(R"(/3/client/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string client = req.matches[1];
        auto doc = SafeRelative(client) ? documents.Get(root + "/docs/" + client + ".json", base)
                                        : nullptr;
        if (!doc) {
            res.status = 404;
            return;
        }
        res.set_content_provider(doc->size(), "application/json",
                                 [doc](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(doc->data() + offset,
                                                       std::min(length, kSlice));
                                 });
    });
    server.Get(R"(/files/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
        ServeFile(root, req, res);
    });

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "bench-file-server: cannot bind 127.0.0.1\n");
        return 1;
    }
    base = "http://127.0.0.1:" + std::to_string(port);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        server.stop();
    });
    stopper.detach();

    // The listening socket already queues connections, so announcing before
    // the accept loop starts cannot lose a client.
    if (!WritePortFile(port_file, port)) {
        std::fprintf(stderr, "bench-file-server: cannot write %s\n", port_file.c_str());
        return 1;
    }
    const bool ok = server.listen_after_bind();
    return ok ? 0 : 1;
}
