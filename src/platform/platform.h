// The operations the program needs from the machine it runs on. Code above
// the platform reaches the hardware, the console and the clock only through
// these interfaces; src/platform/linux implements them on a real machine,
// sim/ on the simulated server, and the memory console serves the tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace morva {

// 8- and 32-bit I/O port access.
class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual uint8_t inb(uint16_t port) = 0;
  virtual void outb(uint16_t port, uint8_t value) = 0;
  virtual uint32_t inl(uint16_t port) = 0;
  virtual void outl(uint16_t port, uint32_t value) = 0;
};

// PCI configuration space as the PCI BIOS shows it (present with the last
// bus number; read one configuration word, refused like a carry-set return).
class PciBios {
 public:
  virtual ~PciBios() = default;
  // True and the number of the last PCI bus when a PCI BIOS is present.
  virtual bool present(uint8_t& lastBus) = 0;
  // Reads the 16-bit word at register `reg` of bus/devfn (devfn = device * 8
  // + function). False when the function does not answer or the register
  // lies above 0xFF.
  virtual bool readConfigWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t& word) = 0;
};

// How mapping a physical range above 1 MB ended. The three failures are the
// steps of the DPMI mapping: map the address, allocate a descriptor, set it.
enum class MapStatus { Ok, MappingFailed, DescriptorAllocFailed, DescriptorSetFailed };

class PhysicalMemory {
 public:
  virtual ~PhysicalMemory() = default;
  // Copies `length` bytes of conventional memory (below 1 MB). False when the
  // range cannot be read; the destination is then left unspecified.
  virtual bool readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) = 0;
  // Maps a physical range (above 1 MB) and copies it out.
  virtual MapStatus mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) = 0;
};

// The 80x25 colour text screen: cells of a code page 437 character and a PC
// attribute byte, addressed as row * 80 + column.
class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kColumns * kRows;
  virtual ~Screen() = default;
  virtual void putCell(int index, uint8_t character, uint8_t attribute) = 0;
  // The cell as character | attribute << 8.
  virtual uint16_t getCell(int index) = 0;
  // Start and end scan line of the cursor; a start line with bit 5 set hides it.
  virtual void setCursorShape(uint8_t startLine, uint8_t endLine) = 0;
  // Makes everything drawn so far visible (called before every key read).
  virtual void flush() = 0;
};

// Key codes as the PC BIOS delivers them.
namespace key {
constexpr int kExtended = 0;  // followed by a scan code
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kShiftTab = 15;  // scan codes of extended keys
constexpr int kUp = 0x48;
constexpr int kPgUp = 0x49;
constexpr int kLeft = 0x4B;
constexpr int kRight = 0x4D;
constexpr int kDown = 0x50;
constexpr int kPgDn = 0x51;
}  // namespace key

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Blocking read of one key without echo. An extended key arrives as 0,
  // and the next call returns its scan code.
  virtual int getKey() = 0;
  // True when a key (or the scan code of an extended key) is waiting.
  virtual bool keyWaiting() = 0;
};

// The keyboard and screen together. The full screen is opened on demand
// (the menu, the FRU viewer); until then keys come from the line console.
class Console {
 public:
  virtual ~Console() = default;
  // Opens the full screen. False, with the reason in `error`, when it cannot
  // be had (no terminal, a terminal smaller than 80x25).
  virtual bool openScreen(std::string& error) = 0;
  // Restores the terminal and leaves it cleared. Does nothing when closed.
  virtual void closeScreen() = 0;
  // Valid while the screen is open.
  virtual Screen& screen() = 0;
  // The screen's keys while it is open, the line console's otherwise.
  virtual Keyboard& keyboard() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void toneOn(unsigned hertz) = 0;
  virtual void toneOff() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void waitMs(uint32_t milliseconds) = 0;
  // Calendar time, seconds since 1970-01-01 00:00:00.
  virtual time_t now() = 0;
};

// Everything a run uses, assembled by the backend chosen at start-up.
struct Platform {
  PortIo& ports;
  PciBios& pci;
  PhysicalMemory& memory;
  Speaker& speaker;
  Clock& clock;
  Console& console;
};

}  // namespace morva
