/*
 * Runs HTTP transfers on a background thread around one libcurl multi handle, with helpers that
 * set up a transfer and explain a refused redirect. add() queues a job under the mutex and wakes
 * the thread, which starts it, drives it and hands it to _onEnd when it finishes, stalls or cannot
 * start. The running transfers belong to the thread alone, while the queue and the stop flag are
 * shared under _mutex. Jobs still queued or running when stop() is called never reach _onEnd; the
 * destructor frees them.
 */
#include "net/CurlMultiWorker.h"

#include "engine/base/Log.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine {
namespace {

constexpr const char* kProtocols = "http,https";
constexpr long kMaxRedirects = 5;

void initCurl(const char* name)
{
    static std::once_flag once;
    // Global setup runs once per process however many workers there are, so a failure is logged
    // under the first worker's name and not retried.
    std::call_once(once, [name] {
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (result != CURLE_OK) {
            log("%s: cannot start libcurl: %s", name, curl_easy_strerror(result));
        }
    });
}

// Every running worker, so the end of the process can stop the ones never destroyed.
std::vector<CurlMultiWorker*>& live()
{
    static std::vector<CurlMultiWorker*> workers;
    return workers;
}

} // namespace

bool hasHttpScheme(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0) {
            return true;
        }
    }
    return false;
}

// Explains a failure caused by a redirect to an address that is not http or https. An empty result
// means the failure was something else and the caller's ordinary error stands.
std::string refusedRedirect(CURL* easy, CURLcode result)
{
    if (result != CURLE_UNSUPPORTED_PROTOCOL && result != CURLE_URL_MALFORMAT) {
        return "";
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A 3xx status shows that the first address was answered and the failure came from where it
    // pointed.
    if (status < 300 || status > 399) {
        return "";
    }
    // The Location of the last answer that had one: a follow that failed may already
    // count as a request of its own, with no answer.
    curl_header* location = nullptr;
    // Indices 0 to 6 cover the first request, five follows and one more that failed.
    for (int request = 0; request <= kMaxRedirects + 1; ++request) {
        curl_header* found = nullptr;
        if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, request, &found) == CURLHE_OK && found) {
            location = found;
        }
    }
    if (!location || !location->value) {
        return "";
    }
    const std::string to = location->value;
    if (hasHttpScheme(to)) {
        return "";
    }
    const size_t colon = to.find(':');
    const bool named =
        colon != std::string::npos && colon > 0 &&
        std::all_of(to.begin(), to.begin() + static_cast<long>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    return "redirected to " + (named ? "a " + to.substr(0, colon) + ":" : std::string("a non-web")) +
           " address, which is not followed";
}

// The caller owns the returned handle, or gets null if none could be made. libcurl copies the URL
// but keeps the errorBuffer pointer, so the buffer must stay valid as long as the handle uses it.
CURL* newHttpTransfer(const std::string& url, long connectTimeoutSeconds, char* errorBuffer,
                      curl_write_callback write, void* user)
{
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return nullptr;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirect targets are held to the same schemes; a refused one is what refusedRedirect() puts
    // into words.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals, which do not suit transfers run on a secondary thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, user);
    return easy;
}

CurlMultiWorker::CurlMultiWorker(const char* name, EndHook onEnd, int busyWaitMs)
    : _onEnd(std::move(onEnd)), _busyWaitMs(busyWaitMs)
{
    initCurl(name);
    // Constructed after curl_global_init set up the TLS library and its exit handler,
    // and after the list it reads, so at exit it runs before either goes away.
    std::vector<CurlMultiWorker*>& workers = live();
    static struct ExitGuard {
        ~ExitGuard()
        {
            // stop() leaves the list as it is, so this loop can walk it.
            for (CurlMultiWorker* worker : live()) {
                worker->stop();
            }
        }
    } exitGuard;
    (void)exitGuard;

    _multi = curl_multi_init();
    // Without a multi handle no thread starts, and add() refuses each job.
    if (_multi == nullptr) {
        return;
    }
    workers.push_back(this);
    // Started last, since run() uses _multi straight away.
    _thread = std::thread([this] { run(); });
}

CurlMultiWorker::~CurlMultiWorker()
{
    // Joining first means the thread no longer touches the queue or the multi handle, so neither
    // needs the lock below.
    stop();
    auto& workers = live();
    workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
    _queue.clear(); // a job may hold objects of the destroying thread
    if (_multi) {
        curl_multi_cleanup(_multi);
    }
}

void CurlMultiWorker::add(std::unique_ptr<Job> job)
{
    if (_multi == nullptr) {
        job->refused("no transfer pool");
        // Here the hook runs on the thread that called add(); otherwise it runs on the worker
        // thread.
        _onEnd(std::move(job));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queue.push_back(std::move(job));
    }
    // Ends the current poll early; if the thread is not polling yet, its next poll returns at
    // once, so the job is not left waiting.
    curl_multi_wakeup(_multi);
}

// Can be called again, as a joined thread is no longer joinable. It must not be called from a job
// or hook on the worker thread, which would then join itself.
void CurlMultiWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    if (_multi) {
        curl_multi_wakeup(_multi);
    }
    if (_thread.joinable()) {
        _thread.join();
    }
}

void CurlMultiWorker::run()
{
    using Active = std::unordered_map<CURL*, std::unique_ptr<Job>>;
    Active active;
    // Closes the handle while its job still exists, then takes the job out of the map before the
    // hook gets it. The returned iterator lets a loop carry on after the erase.
    const auto end = [&](Active::iterator it) {
        close(it->first);
        std::unique_ptr<Job> job = std::move(it->second);
        const Active::iterator next = active.erase(it);
        _onEnd(std::move(job));
        return next;
    };
    for (;;) {
        std::vector<std::unique_ptr<Job>> incoming;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping) {
                break;
            }
            // The lock covers just this swap, so add() never waits for a transfer.
            incoming.swap(_queue);
        }
        for (auto& job : incoming) {
            if (CURL* easy = start(*job)) {
                active.emplace(easy, std::move(job));
            } else {
                _onEnd(std::move(job));
            }
        }
        if (!active.empty()) {
            int running = 0;
            curl_multi_perform(_multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                // The message dies with the handle: take what it says first.
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                auto it = active.find(easy);
                if (it == active.end()) {
                    continue;
                }
                // finish() comes before end() because it is given the handle, which end() frees.
                it->second->finish(easy, result);
                end(it);
            }
            for (auto it = active.begin(); it != active.end();) {
                // A stalled job is ended without finish(). This is checked once per pass, so the
                // busy wait limits how long a quiet transfer goes unnoticed.
                it = it->second->stalled() ? end(it) : std::next(it);
            }
        }
        curl_multi_poll(_multi, nullptr, 0, active.empty() ? kIdleWaitMs : _busyWaitMs, nullptr);
    }

    // Cancelled jobs go back to the queue, which the destructor empties after the join.
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& entry : active) {
        // The job is cancelled while its handle is still open, then kept for the destroying thread
        // to free.
        entry.second->cancel();
        close(entry.first);
        _queue.push_back(std::move(entry.second));
    }
}

// On null the job stays with the caller, which passes it to _onEnd. refused() is called only when
// begin() gave a handle that the multi handle would not take.
CURL* CurlMultiWorker::start(Job& job)
{
    CURL* easy = job.begin();
    if (easy == nullptr) {
        return nullptr;
    }
    const CURLMcode added = curl_multi_add_handle(_multi, easy);
    if (added != CURLM_OK) {
        curl_easy_cleanup(easy);
        job.refused(curl_multi_strerror(added));
        return nullptr;
    }
    return easy;
}

void CurlMultiWorker::close(CURL* easy)
{
    // libcurl requires a handle to leave the multi handle before it is cleaned up.
    curl_multi_remove_handle(_multi, easy);
    curl_easy_cleanup(easy);
}

} // namespace engine
