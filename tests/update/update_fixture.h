// A local HTTPS server whose certificate comes from a throw-away authority,
// two minisign key pairs, and packages signed with the minisign tool, made
// once per test program in a temporary folder.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fake_app.h"
#include "support/files.h"
#include "update/updater.h"

// POSIX leaves it to the program to declare this variable. start_server passes it to posix_spawn
// so that the server runs with this process's environment.
extern char** environ;

namespace qelm::update::testing {

using qelm::testing::read_file;

// Binary mode and a std::string keep the package's null bytes and line ends as they are. The
// stream is a temporary, so the file is flushed and closed when the statement ends, before a later
// command or the server reads it.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Input comes from /dev/null, so a tool that asks a question gets end of file and does not hang
// the tests. Output is dropped, which is why the failure message carries the command. ASSERT_EQ
// returns from this function, not from its caller.
inline void run(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    ASSERT_EQ(status, 0) << command;
}

// GoogleTest calls SetUp once before the first test and TearDown after the last. The paths, port
// and package are filled in by SetUp, so url() and file() give usable results only after it has
// run.
class UpdateWorld : public ::testing::Environment {
public:
    std::filesystem::path root;  // everything, removed at the end
    std::filesystem::path files;  // what the server serves
    std::string port;
    Bytes package;
    // Stays -1 until a spawn succeeds. TearDown must test for that, because kill(-1, ...) would
    // signal every process this user may signal.
    pid_t server = -1;

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + port + "/" + path; }
    std::filesystem::path file(const std::string& name) const { return files / name; }
    std::string key_a() const { return read_file(root / "a.pub"); }
    std::string key_b() const { return read_file(root / "b.pub"); }

    // Signs as the makers do, with the package's version as the trusted comment.
    void sign(const std::string& name, const std::string& key, const std::string& signature,
              const std::string& comment, const std::string& extra = "") {
        // The -x option names the signature file, so one package can carry several signatures side
        // by side. The comment stands between single quotes in a shell command, so it must not
        // contain one itself.
        run("minisign -S " + extra + " -s " + (root / (key + ".key")).string() + " -m " + file(name).string() +
            " -x " + file(signature).string() + " -t '" + comment + "'");
    }

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/qelm-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        files = root / "files";
        std::filesystem::create_directories(files);
        auto at = [&](const char* name) { return (root / name).string(); };

        // The authority and the server's certificate for 127.0.0.1.
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=qelm-test-ca -keyout " + at("ca.key") + " -out " + at("ca.crt") +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1"
            " -keyout " + at("server.key") + " -out " + at("server.csr"));
        // The extension file has to exist before the signing command that follows, which copies
        // the IP address into the certificate; a client checks that entry against the address it
        // connects to.
        write_text(root / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        run("openssl x509 -req -days 2 -in " + at("server.csr") + " -CA " + at("ca.crt") + " -CAkey " +
            at("ca.key") + " -CAcreateserial -extfile " + at("server.ext") + " -out " + at("server.crt"));

        // Two key pairs: a is the launcher's, b is someone else's.
        for (const char* name : {"a", "b"})
            run(std::string("minisign -G -W -p ") + at((std::string(name) + ".pub").c_str()) + " -s " +
                at((std::string(name) + ".key").c_str()));

        // A package of 300 KiB, so that it arrives in many chunks.
        package.resize(300 * 1024);
        // A fixed seed gives the same noise in each run. The unsigned arithmetic wraps at 2^32,
        // and bits 16 to 23 become the byte: the first step gives 0xD3DC167E, so the first byte is
        // 0xDC.
        std::uint32_t seed = 12345;
        for (auto& byte : package) {
            seed = seed * 1103515245 + 12345;
            byte = static_cast<std::uint8_t>(seed >> 16);
        }
        write_text(file("pkg.bin"), std::string(package.begin(), package.end()));
        sign("pkg.bin", "a", "pkg.sig", "version:0.2.0");
        // The -l option makes minisign write its legacy signature format. Version 0.1.5 is still
        // newer than the 0.1.4 that settings() reports as running.
        sign("pkg.bin", "a", "pkg.legacy.sig", "version:0.1.5", "-l");
        sign("pkg.bin", "b", "pkg.other-key.sig", "version:0.2.0");
        // Signed by the right key, but not as a 0.2.0 package.
        sign("pkg.bin", "a", "pkg.0.1.3.sig", "version:0.1.3");
        sign("pkg.bin", "a", "pkg.unversioned.sig", "qelm80z update pkg.bin");
        std::string flipped(package.begin(), package.end());
        // One bit changes near the middle of the 307200 bytes. The length stays the same, so the
        // signature check has to find the difference and a size check could not.
        flipped[150000] ^= 0x01;
        write_text(file("pkg-flipped.bin"), flipped);
        std::string signature = read_file(file("pkg.sig"));
        // The search includes the newline before the line, and adding 1 steps over it, so the
        // index points at the line's first letter. The rest is copied from the next newline on,
        // which leaves both signature lines untouched and changes just the comment text.
        std::size_t comment = signature.find("\ntrusted comment: ") + 1;
        write_text(file("pkg.edited-comment.sig"),
                   signature.substr(0, comment) + "trusted comment: version:9.9.9" +
                       signature.substr(signature.find('\n', comment)));

        // An installer that leaves a mark where the test asks.
        write_text(file("installer.sh"),
                   "#!/bin/sh\nprintf installed > \"$QELM_TEST_INSTALL_MARK\"\n");
        sign("installer.sh", "a", "installer.sig", "version:0.3.0");

        // Comes after the certificate and key are written, since their paths are handed to the
        // server on its command line.
        start_server();
    }

    void start_server() {
        // The server's standard output becomes this pipe, and its first line is taken as the port.
        // The file actions run in the order they are added, so the child first gets the write end
        // as descriptor 1 and then closes the read end.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string python = "/usr/bin/python3", script = QELM_TEST_HTTPS_SERVER;
        std::string files_arg = files.string(), cert = (root / "server.crt").string(),
                    key = (root / "server.key").string();
        // posix_spawn wants pointers to non-const characters, so the arguments are kept in named
        // strings that live until the call is over.
        char* argv[] = {python.data(), script.data(), files_arg.data(), cert.data(), key.data(), nullptr};
        ASSERT_EQ(posix_spawn(&server, python.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its own write end. Otherwise read would wait forever if the server
        // ended without printing a line, as the pipe would still have a writer.
        close(out[1]);
        // Reads one byte at a time, at most 31, up to the newline, which is not counted: "40123\n"
        // gives n = 5 and the port "40123". End of file before any digit leaves the port empty,
        // and the assertion below reports it.
        char buffer[32] = {};
        ssize_t n = 0, got;
        while (n < 31 && (got = read(out[0], buffer + n, 1)) == 1 && buffer[n] != '\n') ++n;
        close(out[0]);
        port.assign(buffer, static_cast<std::size_t>(n));
        ASSERT_FALSE(port.empty()) << "the test server did not start";
    }

    void TearDown() override {
        if (server > 0) {
            kill(server, SIGTERM);
            // Waits for the server to end, so that it is no longer using the folder when the
            // folder is removed.
            waitpid(server, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Writes a manifest offering `version` with the package at `package_path`
    // (a path on this server) and the signature file `signature`.
    std::string manifest(const std::string& name, const std::string& version,
                         const std::string& package_path, const std::string& signature) {
        // The manifest holds the text of the signature file, not its name, so that file must exist
        // already. The package path may go through one of the server's special routes, such as
        // "redirect/pkg.bin". Using a name again overwrites the earlier manifest.
        Json document = {{"version", version},
                         {"notes", "notes of " + version},
                         {"pub_date", "2027-01-31T12:00:00Z"},
                         {"platforms",
                          {{std::string(platform_key()),
                            {{"url", url(package_path)}, {"signature", read_file(file(signature))}}}}}};
        write_text(file(name), document.dump());
        return url(name);
    }

    // Tests choose their offers around the running version 0.1.4: 0.1.3 is older and 0.1.5 newer.
    // The stall timeout of one second keeps the stall test short. The result is a copy, so a test
    // can change its own settings freely.
    UpdaterSettings settings(const std::string& endpoint) const {
        UpdaterSettings s;
        s.endpoint = endpoint;
        s.public_key = key_a();
        s.current_version = "0.1.4";
        s.http.ca_file = (root / "ca.crt").string();
        s.http.connect_timeout = std::chrono::seconds(5);
        s.http.stall_timeout = std::chrono::seconds(1);
        s.temp_dir = root;
        return s;
    }
};

UpdateWorld& world();

}  // namespace qelm::update::testing
