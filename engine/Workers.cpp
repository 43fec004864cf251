#include "Workers.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace znk {

namespace {

constexpr int MostThreads = 8;

int coresToRunOn()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

// Whether the process's address space is limited with little of it left. Each helper takes room
// of its own (a stack, an arena of the allocator, the font engines of its own font cache), and
// loading fonts where memory runs out is not safe in every library under Qt: so close to the
// limit, a step stays on the calling thread, which has what it needs loaded already.
bool littleRoomLeft()
{
#ifdef Q_OS_LINUX
    constexpr quint64 Room = quint64(1) << 30;
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    unsigned long long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const quint64 used = quint64(pages) * quint64(sysconf(_SC_PAGESIZE));
    return quint64(limit.rlim_cur) < used + Room;
#else
    return false;
#endif
}

// The helpers wait for a job and take a ticket each: the number of their part in it. Plain
// standard threads (not Qt's pool), so that every hand-over goes through this one mutex. They
// are never ended: they wait until the process ends, which drops them with what each keeps
// (Qt's per-thread font caches, the line reader's tables). A thread that ends runs the
// destructors of its thread-local objects, which the MinGW runtime does not do safely.
class Helpers {
public:
    static Helpers &instance()
    {
        static Helpers *const helpers = new Helpers; // never deleted: its threads wait on it to the end
        return *helpers;
    }

    // How many threads ran the job, the calling one included; 0 when none could be had.
    int run(int threads, const std::function<void(int)> &job)
    {
        std::unique_lock lock(m_mutex);
        while (m_threads < threads - 1) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error &) {
                break; // no room for another thread's stack now: the ones there are do the work
            }
            ++m_threads;
        }
        const int helpers = std::min(threads - 1, m_threads);
        if (helpers == 0)
            return 0;
        m_job = &job;
        m_tickets = helpers;
        m_nextTicket = 1;
        m_running = helpers;
        m_failure = nullptr;
        m_wake.notify_all();
        lock.unlock();
        std::exception_ptr mine;
        try {
            job(0);
        } catch (...) {
            mine = std::current_exception();
        }
        lock.lock();
        m_idle.wait(lock, [this] { return m_running == 0; });
        m_job = nullptr;
        const std::exception_ptr failure = mine ? mine : m_failure;
        m_failure = nullptr;
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
        return helpers + 1;
    }

private:
    Helpers() = default;

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_job && m_nextTicket <= m_tickets; });
            const int ticket = m_nextTicket++;
            const std::function<void(int)> *job = m_job;
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*job)(ticket);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !m_failure)
                m_failure = failure;
            if (--m_running == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    int m_threads { 0 };
    const std::function<void(int)> *m_job { nullptr };
    int m_tickets { 0 };
    int m_nextTicket { 1 };
    int m_running { 0 };
    std::exception_ptr m_failure;
};

} // namespace

int workThreads()
{
    static const int forced = [] {
        const char *value = std::getenv("ZNK_WRAP_THREADS");
        return value && *value ? std::max(1, std::atoi(value)) : 0;
    }();
    if (!QCoreApplication::instance() || littleRoomLeft())
        return 1;
    if (forced > 0)
        return std::min(forced, 64);
    return std::min(MostThreads, coresToRunOn());
}

int runOnThreads(int threads, const std::function<void(int)> &job)
{
    if (threads > 1) {
        if (const int ran = Helpers::instance().run(threads, job); ran > 0)
            return ran;
    }
    job(0);
    return 1;
}

} // namespace znk
