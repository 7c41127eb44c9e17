/*
 * Gives the program x86 port access by raising the process's I/O privilege once in the
 * constructor. Without that access, reads return all ones and writes do nothing, so callers get no
 * error.
 */
#include "platform/linux/linux_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define MORVA_HAVE_PORTS 1
#endif

namespace morva::linux_backend {

LinuxPorts::LinuxPorts() {
#ifdef MORVA_HAVE_PORTS
  if (iopl(3) == 0) {
    granted_ = true;
    return;
  }
  std::fprintf(stderr, "morva: no access to the I/O ports (%s); run it as root on the managed server\n",
               std::strerror(errno));
#else
  std::fprintf(stderr, "morva: this machine has no x86 I/O ports\n");
#endif
}

uint8_t LinuxPorts::inb(uint16_t port) {
#ifdef MORVA_HAVE_PORTS
  // The leading :: picks the system function; a plain inb would call this method again.
  if (granted_) return ::inb(port);
#endif
  (void)port;
  return 0xFF;
}

void LinuxPorts::outb(uint16_t port, uint8_t value) {
#ifdef MORVA_HAVE_PORTS
  // The system call takes the value first and the port second, the reverse of this method.
  if (granted_) ::outb(value, port);
#endif
  (void)port;
  (void)value;
}

uint32_t LinuxPorts::inl(uint16_t port) {
#ifdef MORVA_HAVE_PORTS
  if (granted_) return ::inl(port);
#endif
  (void)port;
  return 0xFFFFFFFF;
}

void LinuxPorts::outl(uint16_t port, uint32_t value) {
#ifdef MORVA_HAVE_PORTS
  if (granted_) ::outl(value, port);
#endif
  (void)port;
  (void)value;
}

}  // namespace morva::linux_backend
