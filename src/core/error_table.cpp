/*
 * Holds the fixed message text for each error number and looks one up by number. The table has
 * kErrorTableSize rows, 97 with kLastErrorNumber at 95. Rows 0 to 95 hold the texts for those
 * numbers, and row 96 is the reply for any number out of range. The table is internal to this file
 * and ErrorText is its only access, so callers get read-only pointers to static strings that stay
 * valid for the life of the program. The enum in errors.h uses the same values, so a named error
 * indexes its own row directly.
 */
#include "core/error_table.h"

namespace kav {
namespace {
// Indices 0 to kLastErrorNumber are the error numbers; the last entry answers every other number.
const char* const kMessages[kErrorTableSize] = {
    "KAV Laser Tracking System is Ready.....!",  // 0
    "Wrong Format Prm File (Contact KAV)..(1)",  // 1
    "The Controller could not be strapped.(2)",  // 2
    "No Configuration File exists.........(3)",  // 3
    "Encoder Index Searching Overtime.....(4)",  // 4
    "System has not been initialized......(5)",  // 5
    "No System Parameters File Opened.....(6)",  // 6
    "Servo Free Setting Error.............(7)",  // 7
    "Servo Motor Power-Off Error..........(8)",  // 8
    "System Termination Error.............(9)",  // 9
    "Servo Engaging Error................(10)",  // 10
    "Laser Warming Up Time...............(11)",  // 11
    "Track-Idle mode is not settable.....(12)",  // 12
    "Not allowed to the end-users........(13)",  // 13
    "Number of Capturing Points is Wrong.(14)",  // 14
    "Under Active SIM Tasking Operation..(15)",  // 15
    "Tracker SIM initialization Failed...(16)",  // 16
    "Tracker SIM creation Failed.........(17)",  // 17
    "Trigger Event selection Failed......(18)",  // 18
    "Capturing Mode selection Failed.....(19)",  // 19
    "Channels Selection is failed........(20)",  // 20
    "Setting of Number of Records Failed.(21)",  // 21
    "Starting of SIM task is failed......(22)",  // 22
    "Command Triggering has been failed..(23)",  // 23
    "SIM task stopping is invalid........(24)",  // 24
    "No SIM task has been created........(25)",  // 25
    "System Initialization Failed........(26)",  // 26
    "Other Function is under Operation...(27)",  // 27
    "Data Capturing is not ready.........(28)",  // 28
    "No SIM Task to be stopped...........(29)",  // 29
    "Tracker Resetting Command Error.....(30)",  // 30
    "Tracker Environment Setting Error...(31)",  // 31
    "QVC Repeatability Error.............(32)",  // 32
    "No new QVC data available...........(33)",  // 33
    "Parameters File Mismatch Error......(34)",  // 34
    "Distance Error (Reset Required).....(35)",  // 35
    "Function Argument setting error.....(36)",  // 36
    "Target Searching mode setting error.(37)",  // 37
    "Target Scan Searching Failed........(38)",  // 38
    "Azimuth Axis Positive Softlimit.....(39)",  // 39
    "Azimuth Axis Negative Softlimit.....(40)",  // 40
    "Elevation Axis Positive Softlimit...(41)",  // 41
    "Elevation Axis Negative Softlimit...(42)",  // 42
    "Tracker Servo In-Positionning Error.(43)",  // 43
    "Out of Environmental Sensor Range...(44)",  // 44
    "Failed to retrieve environment sensor reading.(45)",  // 45
    "Level X direction out of range. (46)",  // 46
    "Level Y direction out of range. (47)",  // 47
    "Socket monitor thread creation failed. (48)",  // 48
    "Serial Port can't be initialized. (49)",  // 49
    "Serial Port 2 can't write data out. (50)",  // 50
    "ADM search failed. (51)",  // 51
    "ADM intensity is not too low. Adm reading can't be used. (52)",  // 52
    "Time out. (53)",  // 53
    "Calibration file for wandexprobe is not found. (54)",  // 54
    "Incorrect calibration matrix size. (55)",  // 55
    "Incorrect calibration file format. (56)",  // 56
    "Tracker Object construction failed. (57)",  // 57
    "Realtime event creation failed. (58)",  // 58
    "Update event creation failed. (59)",  // 59
    "Couldn't find a useable winsock.dll. (60)",  // 60
    "Socket creation failed. (61)",  // 61
    "Realtime data thread creation failed. (62)",  // 62
    "QTM prm file not found. (63)",  // 63
    "System is not ready for network communication. (64)",  // 64
    "The version of Windows Sockets support requested is not provided by this particular Windows Sockets implementation. (65)",  // 65
    "A blocking Windows Sockets 1.1 operation is in progress. (66)",  // 66
    "Limit on the number of tasks supported by the Windows Sockets implementation has been reached. (67)",  // 67
    "The lpWSAData is not a valid pointer. (68)",  // 68
    "The socket initialization failed. (69)",  // 69
    "The Adm bird bath referencing failed. (70)",  // 70
    "The tip offset is out of range. Check the reference point. (71)",  // 71
    "The adm intensity is not high enough so the accuracy can't be guaranteed. (72)",  // 72
    "SMR moved during the procedure IDM being reset by ADM. (73)",  // 73
    "ADM reading is negative. (74)",  // 74
    "Wandex-Probe angles are out of range. (75)",  // 75
    "Wandex-Probe moved too much during offset calibration. (76)",  // 76
    "Failed to log in the ftp server. (77)",  // 77
    "Failed to download PRM file. (78)",  // 78
    "Failed to upload PRM file. (79)",  // 79
    "Failed to download manufactory default PRM file. (80)",  // 80
    "Encoder Index Searching failed. (81)",  // 81
    "EL overspeed detected. (82)",  // 82
    "AZ overspeed detected. (83)",  // 83
    "EL encoder error detected. (84)",  // 84
    "AZ encoder error detected.(85)",  // 85
    "Encoder reading is not stable at the limit position. (86)",  // 86
    "Index reference command was not receive. (87)",  // 87
    "EL Index mark is not found. (88)",  // 88
    "AZ Index mark is not found. (89)",  // 89
    "Tracker object initialization failed. (90)",  // 90
    "Tracker object binding failed. (91)",  // 91
    "Failed to connect to FTP server. (92)",  // 92
    "Failed to get response from controller. (93)",  // 93
    "QVC points A and B are at the same distance. (94)",  // 94
    "QVC result is out of the plausible range. (95)",  // 95
    "The Error Message Number is wrong.......",  // any other
};
}  // namespace

// Finds the text with one range check and a direct index, not a search. The returned pointer
// refers to a string literal with static storage, so it needs no freeing and stays valid after the
// call, and the const return type keeps callers from changing it. Any int is accepted, including
// the most negative and most positive values, and every call returns a non-null pointer.
const char* ErrorText(int n) {
  // Both ends are checked, so negative numbers are caught as well as large ones: ErrorText(-1) and
  // ErrorText(96) both return row 96, kLastErrorNumber + 1, whose text says the number is wrong. A
  // new message needs kLastErrorNumber raised by one and its text placed before that last row.
  // Otherwise the new number gets the out-of-range text, and the initialiser has more entries than
  // kErrorTableSize, which does not compile.
  if (n < 0 || n > kLastErrorNumber) return kMessages[kLastErrorNumber + 1];
  // In range, the number is the row index: ErrorText(35) returns the row tagged 35, and
  // ErrorText(0) returns the ready message rather than an error.
  return kMessages[n];
}
}  // namespace kav
