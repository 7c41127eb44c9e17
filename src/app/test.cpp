/*
 * Matches the command line against a table of option words and runs the handler of the first row
 * that fits. Handlers share one convention with the dispatcher: their result becomes the exit
 * code, and 100 means that the arguments were unusable, which brings up the help text. The help is
 * assembled from blocks of lines, chosen by the board name that System's Dmi holds, so the board
 * must have been detected before.
 */
#include "app/test.h"

#include <cstdio>
#include <cstring>

#include "ipmi/raw_commands.h"
#include "platform/dmi.h"

namespace morva {
namespace {

// Rows whose operation has not been built yet.
int NotAvailableYet(System&, int, char** argv) {
  // argv[1] exists here because a row's first word has already matched it. Returning 1 rather than
  // 100 keeps the dispatcher from adding the help text.
  std::printf("The option %s is not available yet.\n", argv[1]);
  return 1;
}

int ReleaseDate(System& sys, int, char**) {
  return dmi_release_date(sys.dmi);
}

const char* const kUsageHead[] = {
    "MORVA -kcs[smic/bt/pci_smic] NetFn command data....",
    "MORVA -bmc_ip_source source[1:Static, 2:DHCP]",
    "MORVA -bmc_ip ip_addr[10.10.10.20]",
    "MORVA -bmc_mask ip_mask[255.255.255.0]",
    "MORVA -bmc_gateway ip_addr[10.10.10.254]",
    "MORVA -pet_ip_mac ip_addr[10.10.10.20] mac_addr[010203040506]",
};

// Second LAN port (channel 8); shown on every board but the one-port board.
const char* const kUsageLan1[] = {
    "MORVA -bmc_ip_s_lan1 source[1:Static, 2:DHCP]",
    "MORVA -bmc_ip_lan1 ip_addr[10.10.10.20]",
    "MORVA -bmc_mask_lan1 ip_mask[255.255.255.0]",
    "MORVA -bmc_g_lan1 ip_addr[10.10.10.254]",
    "MORVA -pet_ip_m_lan1 ip_addr[10.10.10.20] mac_addr[010203040506]",
};

// Kept apart from the head because the second LAN port's lines go between the two on some boards.
const char* const kUsageAccounts[] = {
    "MORVA -adm_name new_name_string",
    "MORVA -user_name new_name_string",
    "MORVA -adm_password new_adm_password",
    "MORVA -user_password new_user_password",
};

const char* const kUsageClosing[] = {
    "MORVA -sol_baud 57600[9600/19200/38400/57600/115200]",
    "MORVA -bmc_info",
    "MORVA -fru -view fru_id",
    "MORVA -fru -load fru_file",
    "MORVA -fru -save fru_id fru_file",
    "MORVA -sel -clear",
};

// The array's length is deduced, so a line added to a block needs no count changed elsewhere.
template <size_t N>
void PrintLines(const char* const (&lines)[N]) {
  for (const char* line : lines) std::printf("%s\n", line);
}

// The page break of the two-page help: false when the user pressed Esc.
bool NextPage(System& sys) {
  std::printf("\n\r\n<Press any key to see the next page> <ESC key to break>");
  // The prompt does not end in a newline, so it could stay in the buffer while the program waits
  // for the key.
  std::fflush(stdout);
  Keyboard& keyboard = sys.platform.console.keyboard();
  int code = keyboard.getKey();
  // An extended key arrives as two codes; the second is read here so that it is not taken for the
  // next key press.
  if (code == key::kExtended) keyboard.getKey();
  if (code == key::kEsc) return false;
  std::printf("\r\n");
  return true;
}

bool RowMatches(const CommandLineEntry& row, int argc, char** argv) {
  // Compares only the row's own words, so further arguments are left to the handler: "-kcs 18 01"
  // matches the row "-kcs". The argc check comes first, so argv is not read past its end. A row
  // without words would match every command line.
  for (int w = 0; w < 4 && row.word[w][0] != '\0'; ++w) {
    if (w + 1 >= argc || std::strcmp(argv[w + 1], row.word[w]) != 0) return false;
  }
  return true;
}

}  // namespace

// Order matters, since the first match wins: "-kcs ver" has to stand above "-kcs", or IpmiCommand
// would receive "ver" as a network function. The row count must equal command_line_len, because a
// row left over would be zero-filled, match anything and have a null handler. Each word has room
// for 15 characters and its terminator.
const CommandLineEntry command_line[command_line_len] = {
    {{"-h"}, print_usage},
    {{"?"}, print_usage},
    {{"-beep"}, BeepControl},
    {{"-BEEP"}, BeepControl},
    {{"-i2c_read"}, ReadOEMI2C},
    {{"-i2c_write"}, WriteOEMI2C},
    {{"-smic", "ver"}, FirmwareVersion},
    {{"-kcs", "ver"}, FirmwareVersion},
    {{"-kcs2", "ver"}, FirmwareVersion},
    {{"-bt", "ver"}, FirmwareVersion},
    {{"-pci_smic", "ver"}, FirmwareVersion},
    {{"-release_date"}, ReleaseDate},
    {{"-smic"}, IpmiCommand},
    {{"-kcs"}, IpmiCommand},
    {{"-kcs2"}, IpmiCommand},
    {{"-bt"}, IpmiCommand},
    {{"-pci_smic"}, IpmiCommand},
    {{"-kcs_mailbox"}, IpmiMailBoxCommand},
    {{"-pci_mailbox"}, IpmiMailBoxCommand},
    {{"-merge"}, NotAvailableYet},
    {{"-bmc_info"}, NotAvailableYet},
    {{"-pet_ip_mac"}, NotAvailableYet},
    {{"-pet_ip_m_lan1"}, NotAvailableYet},
    {{"-bmc_ip_source"}, NotAvailableYet},
    {{"-bmc_ip_s_lan1"}, NotAvailableYet},
    {{"-bmc_ip"}, NotAvailableYet},
    {{"-bmc_ip_lan1"}, NotAvailableYet},
    {{"-ipv6_source"}, NotAvailableYet},
    {{"-ipv6_s_lan1"}, NotAvailableYet},
    {{"-ipv6"}, NotAvailableYet},
    {{"-ipv6_lan1"}, NotAvailableYet},
    {{"-bmc_mac"}, NotAvailableYet},
    {{"-bmc_mac_lan1"}, NotAvailableYet},
    {{"-bmc_mask"}, NotAvailableYet},
    {{"-bmc_mask_lan1"}, NotAvailableYet},
    {{"-bmc_gateway"}, NotAvailableYet},
    {{"-bmc_g_lan1"}, NotAvailableYet},
    {{"-test", "-fru"}, NotAvailableYet},
    {{"-tco", "enable"}, NotAvailableYet},
    {{"-tco", "disable"}, NotAvailableYet},
    {{"-tco", "dump"}, NotAvailableYet},
    {{"-tco", "clear"}, NotAvailableYet},
    {{"-adm_name"}, NotAvailableYet},
    {{"-adm_password"}, NotAvailableYet},
    {{"-user_name"}, NotAvailableYet},
    {{"-user_password"}, NotAvailableYet},
    {{"-sol_baud"}, NotAvailableYet},
    {{"-merge_mot"}, NotAvailableYet},
    {{"-sensors"}, NotAvailableYet},
    {{"-fru", "-load"}, NotAvailableYet},
    {{"-fru", "-save"}, NotAvailableYet},
    {{"-fru", "-view"}, NotAvailableYet},
    {{"-sel", "-clear"}, NotAvailableYet},
    {{"-t_mac"}, NotAvailableYet},
};

int test_main(System& sys, int argc, char** argv) {
  int result = 100;
  for (const CommandLineEntry& row : command_line) {
    if (RowMatches(row, argc, argv)) {
      result = row.handler(sys, argc, argv);
      break;
    }
  }
  // Reached both when no row matched and when a handler returned 100, as ReadOEMI2C does for a
  // wrong argument count. The help's own 0 is dropped, so the exit code stays 100.
  if (result == 100) print_usage(sys, argc, argv);
  return result;
}

int print_usage(System& sys, int, char**) {
  std::printf("\n\n\n");
  std::printf("+-------------------------------------------------------+\n");
  std::printf("| VOLK Baseboard Control Unit Utility 4.27 Help Menu    |\n");
  std::printf("+-------------------------------------------------------+\n");
  std::printf("Usage:\n");
  PrintLines(kUsageHead);
  // This board's help is 23 lines and prints without a pause; the five lines for the second LAN
  // port bring the others to 28, with a page break before the closing block.
  if (std::strcmp(sys.dmi.dmi_motherboard_name, "QT4B-M2(C)") == 0) {
    PrintLines(kUsageAccounts);
  } else {
    PrintLines(kUsageLan1);
    PrintLines(kUsageAccounts);
    // Esc skips the closing block but still counts as success.
    if (!NextPage(sys)) return 0;
  }
  PrintLines(kUsageClosing);
  return 0;
}

}  // namespace morva
