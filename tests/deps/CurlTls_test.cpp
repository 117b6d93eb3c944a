// libcurl and its TLS library against a real TLS server (openssl s_server) on
// 127.0.0.1, with certificates of a test authority made for the run. The authority is
// trusted only through a CA folder, one certificate a file under its subject hash, as a
// phone's store keeps them; a server whose authority is not in the folder is refused.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The name the certificates are made out to; requests resolve it to 127.0.0.1 so no
// resolver or hosts file takes part.
constexpr const char* kServerName = "story.test";

// One line of the shell: the arguments are our own file names and fixed options.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFirstLine(const std::string& command)
{
    std::string line;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out)) {
            line = buffer;
        }
        pclose(out);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// An authority (self-signed) and a server certificate for kServerName signed by it.
bool makeAuthorityAndServer(const std::string& dir, const std::string& name)
{
    const std::string ca = dir + "/" + name + "-ca";
    const std::string server = dir + "/" + name + "-server";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::ofstream(server + ".ext") << "subjectAltName=DNS:" << kServerName << "\n";
    return run("openssl req -x509" + ec + " -keyout " + ca + ".key -out " + ca +
               ".pem -days 2 -subj /CN=" + name + "-authority") &&
           run("openssl req" + ec + " -keyout " + server + ".key -out " + server +
               ".csr -subj /CN=" + kServerName) &&
           run("openssl x509 -req -in " + server + ".csr -CA " + ca + ".pem -CAkey " + ca +
               ".key -CAcreateserial -days 2 -out " + server + ".pem -extfile " + server + ".ext");
}

// openssl s_server answering every GET with its status page until stopped. It takes a
// port of its own and names it in its output ("ACCEPT 127.0.0.1:PORT"), which it
// flushes; the output goes to a file, read until the line is there.
class TlsServer {
public:
    TlsServer(const std::string& cert, const std::string& key, const std::string& log)
    {
        _pid = fork();
        if (_pid == 0) {
            std::freopen(log.c_str(), "w", stdout);
            std::freopen((log + ".err").c_str(), "w", stderr);
            execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key",
                   key.c_str(), "-www", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int tries = 0; _pid > 0 && tries < 200 && _port == 0; ++tries) {
            usleep(50 * 1000);
            std::ifstream in(log);
            std::string word, address;
            while (in >> word) {
                if (word == "ACCEPT" && in >> address && address.rfind(':') != std::string::npos) {
                    _port = std::atoi(address.c_str() + address.rfind(':') + 1);
                    break;
                }
            }
        }
    }
    ~TlsServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return _port; }

private:
    pid_t _pid = -1;
    int _port = 0;
};

struct Outcome {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string error;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A GET of https://story.test:PORT/ with the given CA folder (none: libcurl's own).
Outcome get(int port, const std::string& caFolder)
{
    Outcome outcome;
    CURL* easy = curl_easy_init();
    char error[CURL_ERROR_SIZE] = {};
    const std::string resolve = std::string(kServerName) + ":" + std::to_string(port) + ":127.0.0.1";
    curl_slist* resolves = curl_slist_append(nullptr, resolve.c_str());
    const std::string url = "https://" + std::string(kServerName) + ":" + std::to_string(port) + "/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolves);
    // Only the folder is trusted, not a bundle the system's libcurl may default to.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    if (!caFolder.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, caFolder.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &outcome.body);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
    outcome.code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.error = error;
    curl_slist_free_all(resolves);
    curl_easy_cleanup(easy);
    return outcome;
}

class CurlTlsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/story-tls-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        ASSERT_TRUE(makeAuthorityAndServer(_dir, "trusted"));
        ASSERT_TRUE(makeAuthorityAndServer(_dir, "unknown"));
        // Only the trusted authority goes into the folder, named by its subject hash.
        _caFolder = _dir + "/cacerts";
        const std::string hash = readFirstLine("openssl x509 -hash -noout -in " + _dir + "/trusted-ca.pem");
        ASSERT_FALSE(hash.empty());
        ASSERT_TRUE(run("mkdir -p " + _caFolder + " && cp " + _dir + "/trusted-ca.pem " + _caFolder + "/" +
                        hash + ".0"));
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    static void TearDownTestSuite()
    {
        curl_global_cleanup();
        run("rm -rf " + _dir);
    }

    static std::string _dir;
    static std::string _caFolder;
};

std::string CurlTlsTest::_dir;
std::string CurlTlsTest::_caFolder;

TEST_F(CurlTlsTest, ServerOfAnAuthorityInTheCaFolderAnswers)
{
    TlsServer server(_dir + "/trusted-server.pem", _dir + "/trusted-server.key", _dir + "/trusted.log");
    ASSERT_GT(server.port(), 0);

    const Outcome outcome = get(server.port(), _caFolder);

    EXPECT_EQ(outcome.code, CURLE_OK) << outcome.error;
    EXPECT_EQ(outcome.status, 200);
    EXPECT_NE(outcome.body.find("s_server"), std::string::npos);
}

TEST_F(CurlTlsTest, ServerOfAnUnknownAuthorityIsRefusedWithACertificateError)
{
    TlsServer server(_dir + "/unknown-server.pem", _dir + "/unknown-server.key", _dir + "/unknown.log");
    ASSERT_GT(server.port(), 0);

    const Outcome outcome = get(server.port(), _caFolder);

    EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(outcome.code);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.body.empty());
    std::string error = outcome.error;
    for (char& c : error) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(error.find("cert"), std::string::npos) << outcome.error;
}

#ifdef STORY_DEFAULT_CA_PATH
// libcurl built from source trusts the phone's store unless a request names a folder.
TEST_F(CurlTlsTest, PinnedBuildDefaultsToThePhonesCaFolder)
{
    CURL* easy = curl_easy_init();
    char* caPath = nullptr;
    ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_CAPATH, &caPath), CURLE_OK);
    ASSERT_NE(caPath, nullptr);
    EXPECT_STREQ(caPath, STORY_DEFAULT_CA_PATH);
    curl_easy_cleanup(easy);

    TlsServer server(_dir + "/trusted-server.pem", _dir + "/trusted-server.key", _dir + "/default.log");
    ASSERT_GT(server.port(), 0);
    const Outcome outcome = get(server.port(), std::string());
    EXPECT_NE(outcome.code, CURLE_OK) << "the test authority is in no default store";
}
#endif

} // namespace
