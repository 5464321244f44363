// The error table is part of the interface: hosts show these texts and some compare them.

#include <gtest/gtest.h>

#include <cstring>

#include "kavtracker/tracker2.h"
#include "support/fake_controller.h"

namespace {

// There are 97 rows: rows 0 to 95 are indexed by error number, and the last row is the text for
// any number outside that range. Early rows pad with dots to a fixed width before the number in
// parentheses, later rows use a single space, and rows 0 and 96 carry no number. Since hosts
// compare these texts, every byte counts, including spelling, spacing and the missing space in row
// 85.
const char* const kExpected[97] = {
    "KAV Laser Tracking System is Ready.....!",
    "Wrong Format Prm File (Contact KAV)..(1)",
    "The Controller could not be strapped.(2)",
    "No Configuration File exists.........(3)",
    "Encoder Index Searching Overtime.....(4)",
    "System has not been initialized......(5)",
    "No System Parameters File Opened.....(6)",
    "Servo Free Setting Error.............(7)",
    "Servo Motor Power-Off Error..........(8)",
    "System Termination Error.............(9)",
    "Servo Engaging Error................(10)",
    "Laser Warming Up Time...............(11)",
    "Track-Idle mode is not settable.....(12)",
    "Not allowed to the end-users........(13)",
    "Number of Capturing Points is Wrong.(14)",
    "Under Active SIM Tasking Operation..(15)",
    "Tracker SIM initialization Failed...(16)",
    "Tracker SIM creation Failed.........(17)",
    "Trigger Event selection Failed......(18)",
    "Capturing Mode selection Failed.....(19)",
    "Channels Selection is failed........(20)",
    "Setting of Number of Records Failed.(21)",
    "Starting of SIM task is failed......(22)",
    "Command Triggering has been failed..(23)",
    "SIM task stopping is invalid........(24)",
    "No SIM task has been created........(25)",
    "System Initialization Failed........(26)",
    "Other Function is under Operation...(27)",
    "Data Capturing is not ready.........(28)",
    "No SIM Task to be stopped...........(29)",
    "Tracker Resetting Command Error.....(30)",
    "Tracker Environment Setting Error...(31)",
    "QVC Repeatability Error.............(32)",
    "No new QVC data available...........(33)",
    "Parameters File Mismatch Error......(34)",
    "Distance Error (Reset Required).....(35)",
    "Function Argument setting error.....(36)",
    "Target Searching mode setting error.(37)",
    "Target Scan Searching Failed........(38)",
    "Azimuth Axis Positive Softlimit.....(39)",
    "Azimuth Axis Negative Softlimit.....(40)",
    "Elevation Axis Positive Softlimit...(41)",
    "Elevation Axis Negative Softlimit...(42)",
    "Tracker Servo In-Positionning Error.(43)",
    "Out of Environmental Sensor Range...(44)",
    "Failed to retrieve environment sensor reading.(45)",
    "Level X direction out of range. (46)",
    "Level Y direction out of range. (47)",
    "Socket monitor thread creation failed. (48)",
    "Serial Port can't be initialized. (49)",
    "Serial Port 2 can't write data out. (50)",
    "ADM search failed. (51)",
    "ADM intensity is not too low. Adm reading can't be used. (52)",
    "Time out. (53)",
    "Calibration file for wandexprobe is not found. (54)",
    "Incorrect calibration matrix size. (55)",
    "Incorrect calibration file format. (56)",
    "Tracker Object construction failed. (57)",
    "Realtime event creation failed. (58)",
    "Update event creation failed. (59)",
    "Couldn't find a useable winsock.dll. (60)",
    "Socket creation failed. (61)",
    "Realtime data thread creation failed. (62)",
    "QTM prm file not found. (63)",
    "System is not ready for network communication. (64)",
    "The version of Windows Sockets support requested is not provided by this particular Windows Sockets implementation. (65)",
    "A blocking Windows Sockets 1.1 operation is in progress. (66)",
    "Limit on the number of tasks supported by the Windows Sockets implementation has been reached. (67)",
    "The lpWSAData is not a valid pointer. (68)",
    "The socket initialization failed. (69)",
    "The Adm bird bath referencing failed. (70)",
    "The tip offset is out of range. Check the reference point. (71)",
    "The adm intensity is not high enough so the accuracy can't be guaranteed. (72)",
    "SMR moved during the procedure IDM being reset by ADM. (73)",
    "ADM reading is negative. (74)",
    "Wandex-Probe angles are out of range. (75)",
    "Wandex-Probe moved too much during offset calibration. (76)",
    "Failed to log in the ftp server. (77)",
    "Failed to download PRM file. (78)",
    "Failed to upload PRM file. (79)",
    "Failed to download manufactory default PRM file. (80)",
    "Encoder Index Searching failed. (81)",
    "EL overspeed detected. (82)",
    "AZ overspeed detected. (83)",
    "EL encoder error detected. (84)",
    "AZ encoder error detected.(85)",
    "Encoder reading is not stable at the limit position. (86)",
    "Index reference command was not receive. (87)",
    "EL Index mark is not found. (88)",
    "AZ Index mark is not found. (89)",
    "Tracker object initialization failed. (90)",
    "Tracker object binding failed. (91)",
    "Failed to connect to FTP server. (92)",
    "Failed to get response from controller. (93)",
    "QVC points A and B are at the same distance. (94)",
    "QVC result is out of the plausible range. (95)",
    "The Error Message Number is wrong.......",
};

// Members are built in the order they are declared, so the fake factory exists before the tracker
// is constructed and can supply its controller.
class ErrorTableTest : public ::testing::Test {
 protected:
  kavtest::ScopedFakeFactory factory;
  CTracker2 tracker;
};

TEST_F(ErrorTableTest, EveryNumberHasItsTextByteForByte) {
  // Covers 0 to 95 inclusive, which is every row except the fallback.
  for (int n = 0; n <= 95; ++n) {
    EXPECT_STREQ(tracker.errorMsg(n), kExpected[n]) << "error " << n;
  }
}

TEST_F(ErrorTableTest, NumbersOutsideTheTableGiveTheLastRow) {
  // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int. Negative
  // numbers and anything above 95 must all resolve to the fallback row.
  for (int n : {-1, 96, 1000, -2147483647 - 1, 2147483647}) {
    EXPECT_STREQ(tracker.errorMsg(n), "The Error Message Number is wrong.......") << n;
  }
}

TEST_F(ErrorTableTest, TextsAreStaticAndStable) {
  // The same pointer every time, so hosts may keep it.
  EXPECT_EQ(tracker.errorMsg(27), tracker.errorMsg(27));
  // Row 93 uses the later space-separated format.
  EXPECT_STREQ(tracker.errorMsg(93), "Failed to get response from controller. (93)");
}

}  // namespace
