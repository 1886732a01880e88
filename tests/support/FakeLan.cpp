/*
 * Carries datagrams between in-memory hosts and fires their timers on a clock that moves only in
 * Advance. SendTo passes a datagram to Route, which records it, asks the fault hook for its fate
 * and copies it into the inbox of every matching open host. Nothing is handled until DeliverAll or
 * Advance posts a socket message to the host's hidden window, whose code then fetches the data
 * with ReceiveFrom. All hosts share the clock and wall time of their FakeLan, so a run repeats
 * exactly.
 */
#include "tests/support/FakeLan.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tw::test {

namespace {
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// Counts days from 1970-01-01. Years are taken to start in March, which puts the leap day last,
// and are grouped into eras of 400 years with 146097 days each. For 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 gives 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

FakeHost::FakeHost(FakeLan& lan, std::string n, uint32_t ip)
    : name(std::move(n)), ipv4(ip), lan_(lan), randomState_(0x9E3779B97F4A7C15ull ^ ip) {
    SetErrorHandler([this](const std::string& text) { errors.push_back(text); });
}

int FakeHost::OpenSocket(uint16_t p) {
    if (socket != -1 || portBusy) return -1;
    // Numbers are handed out across the whole segment and not reused, so a handle from before a
    // reopen never matches the new socket.
    socket = lan_.nextSocket_++;
    port = p;
    inbox.clear();
    return socket;
}

void FakeHost::CloseSocket() {
    socket = -1;
    port = 0;
    inbox.clear();
}

bool FakeHost::SendTo(std::string_view bytes, uint32_t to, uint16_t p) {
    if (socket == -1 || sendFails) return false;
    // 65507 bytes is the largest UDP payload over IPv4; the rest is cut off. The result stays true
    // even if the fault hook drops the datagram, as a UDP sender would not learn of it.
    lan_.Route(FakeLan::Sent{name, ipv4, to, p, std::string(bytes.substr(0, 65507))});
    return true;
}

bool FakeHost::ReceiveFrom(Datagram& into) {
    if (socket == -1 || inbox.empty()) return false;
    into = std::move(inbox.front());
    inbox.pop_front();
    // A longer datagram is handed on whole, as a host that sees the truncation would
    // report it: the engine must drop it rather than read its first 512 bytes.
    return true;
}

bool FakeHost::SetTimer(unsigned id, unsigned ms) {
    // Setting an ID that is already running replaces it and starts its interval afresh.
    timers[id] = Timer{ms, lan_.nowMs_ + ms};
    return true;
}

void FakeHost::KillTimer(unsigned id) {
    timers.erase(id);
}

unsigned FakeHost::TimerInterval(unsigned id) const {
    auto it = timers.find(id);
    return it == timers.end() ? 0 : it->second.interval;
}

LocalTime FakeHost::GetLocalTime() {
    return lan_.WallTime();
}

std::chrono::steady_clock::time_point FakeHost::Now() {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(lan_.nowMs_));
}

uint32_t FakeHost::Random(uint32_t below) {
    if (below == 0) return 0;
    if (random) return random(below) % below;
    randomState_ = randomState_ * 6364136223846793005ull + 1442695040888963407ull;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    return static_cast<uint32_t>(randomState_ >> 33) % below;
}

FakeLan::FakeLan() {
    SetWallClock(2026, 1, 5, 9, 3, 7, 42);
}

uint32_t FakeLan::ParseAddress(const std::string& dotted) {
    uint32_t parts[4] = {0, 0, 0, 0};
    int n = std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (n != 4) throw std::invalid_argument("bad address " + dotted);
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

FakeHost& FakeLan::AddHost(const std::string& name, const std::string& address) {
    // Hosts are held by pointer, so the returned reference stays valid when the vector grows.
    hosts_.push_back(std::make_unique<FakeHost>(*this, name, ParseAddress(address)));
    hosts_.back()->address = address;
    return *hosts_.back();
}

void FakeLan::Route(const Sent& s) {
    sent.push_back(s);
    Fault f = fault ? fault(s) : Fault::Deliver;
    if (f == Fault::Drop) return;
    if (f == Fault::Hold) {
        held.push_back(s);
        return;
    }
    int copies = f == Fault::Duplicate ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
        for (auto& h : hosts_) {
            // The sender is not left out, so a broadcast also reaches its own inbox if it listens
            // on that port.
            if (h->socket == -1 || h->port != s.port) continue;
            if (s.toIPv4 == kBroadcast || s.toIPv4 == h->ipv4) h->inbox.push_back(Datagram{s.bytes, s.fromIPv4});
        }
    }
}

void FakeLan::Release(const std::vector<size_t>& order) {
    // The held list is emptied whatever the order says: with three held, {2, 0} delivers the
    // third, then the first, and discards the second. An index given twice is delivered twice.
    std::vector<Sent> items = std::move(held);
    held.clear();
    auto saved = std::move(fault);
    fault = nullptr;
    for (size_t i : order) {
        // Released datagrams are not recorded again in `sent`.
        const Sent& s = items.at(i);
        for (auto& h : hosts_) {
            if (h->socket == -1 || h->port != s.port) continue;
            if (s.toIPv4 == kBroadcast || s.toIPv4 == h->ipv4) h->inbox.push_back(Datagram{s.bytes, s.fromIPv4});
        }
    }
    fault = std::move(saved);
}

void FakeLan::ReleaseAll() {
    std::vector<size_t> order(held.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    Release(order);
}

void FakeLan::Inject(FakeHost& to, const std::string& bytes, const std::string& sourceAddress) {
    // Goes past the fault hook, the sent list and the port check, and waits for the next delivery.
    to.inbox.push_back(Datagram{bytes, ParseAddress(sourceAddress)});
}

void FakeLan::DeliverAll() {
    // Bounded so that a test of two engines answering each other forever fails instead of hanging.
    for (int rounds = 0; rounds < 5'000'000; ++rounds) {
        bool any = false;
        for (size_t i = 0; i < hosts_.size(); ++i) {
            FakeHost& h = *hosts_[i];
            if (h.inbox.empty() || h.socket == -1) continue;
            any = true;
            if (!h.HasHiddenWindow()) {
                // Without a window nobody would fetch the datagram, and the segment would never go
                // quiet.
                h.inbox.pop_front();
                continue;
            }
            h.PostMessage(WM_TWN_SOCKET, static_cast<uintptr_t>(h.socket), FD_READ);
        }
        if (!any) return;
    }
    throw std::runtime_error("FakeLan::DeliverAll: the segment never went quiet");
}

void FakeLan::Advance(int64_t ms) {
    DeliverAll();
    const int64_t target = nowMs_ + ms;
    for (;;) {
        FakeHost* next = nullptr;
        unsigned nextId = 0;
        // Starting one past the target lets a timer due exactly at the target fire, but none
        // later. On a tie the host added first wins, then the lower ID.
        int64_t nextDue = target + 1;
        for (auto& h : hosts_) {
            for (auto& [id, t] : h->timers) {
                if (t.due < nextDue) {
                    nextDue = t.due;
                    next = h.get();
                    nextId = id;
                }
            }
        }
        if (!next) break;
        nowMs_ = nextDue;
        auto& t = next->timers[nextId];
        // Rescheduled before the message is posted, since the handler may kill or reset this timer
        // and leave t dangling. Counting from the due time avoids drift: a 400 ms timer started
        // just before Advance(1000) fires at 400 and 800 and is next due at 1200. A zero interval
        // counts as 1 so that time moves on.
        t.due += t.interval == 0 ? 1 : t.interval;
        next->PostMessage(WM_TIMER, nextId, 0);
        DeliverAll();
    }
    nowMs_ = target;
}

void FakeLan::SetWallClock(int year, int month, int day, int hour, int minute, int second, int ms) {
    wallBaseSeconds_ = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                       hour * 3600 + minute * 60 + second;
    wallBaseMs_ = ms;
    // Wall time runs on from this moment, while Now() is unaffected.
    wallBaseAtMs_ = nowMs_;
}

LocalTime FakeLan::WallTime() const {
    int64_t totalMs = wallBaseSeconds_ * 1000 + wallBaseMs_ + (nowMs_ - wallBaseAtMs_);
    std::time_t secs = static_cast<std::time_t>(totalMs / 1000);
    std::tm tm{};
    // The base was computed without a time zone, so UTC conversion returns the same fields on any
    // machine.
    gmtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.dayOfWeek = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.milliseconds = static_cast<int>(totalMs % 1000);
    return t;
}

std::vector<FakeLan::Sent> FakeLan::SentContaining(const std::string& text) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
        if (s.bytes.find(text) != std::string::npos) out.push_back(s);
    return out;
}

}  // namespace tw::test
