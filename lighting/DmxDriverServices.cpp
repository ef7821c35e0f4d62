/*
 * Implements the driver thread's clock, whose sleeps another thread can cut short through a shared
 * flag, and a datagram sender over a UDP socket.
 */
#include "lighting/DmxDriverServices.h"

#include <chrono>

int64_t SystemDmxClock::microseconds()
{
    using namespace std::chrono;
    return duration_cast<std::chrono::microseconds> (steady_clock::now().time_since_epoch()).count();
}

void SystemDmxClock::sleepMicroseconds (int64_t us)
{
    std::unique_lock lock { mutex };
    woken.wait_for (lock, std::chrono::microseconds (us), [this] { return interrupted; });
}

void SystemDmxClock::interrupt()
{
    {
        // Setting the flag under the lock keeps a sleeper from missing the wake-up between testing
        // it and starting to wait.
        const std::lock_guard lock { mutex };
        interrupted = true;
    }
    woken.notify_all();
}

UdpDatagramSender::UdpDatagramSender (bool enableBroadcasting)
    : socket (enableBroadcasting)
{
}

bool UdpDatagramSender::write (const juce::String& host, int port, const uint8_t* data, int size)
{
    return socket.write (host, port, data, size) == size;
}
