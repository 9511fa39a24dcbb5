#pragma once
// The PC's serial ports: the system's list of ports, the friendly name of every COM number (the
// terminal's own USB adapter is recognised by its USB ids) and the port-number list of the
// communication settings by one of three scan methods. UI thread only.
//
// Linux has no registry: the ports come from QSerialPortInfo (sysfs) plus the profile section
// "COMPORTS", which maps single COM names to other devices (plat::comPortDevice).

#include <string>
#include <vector>

// USB ids of the maker's adapter, "vvvv:pppp" hexadecimal, several separated by blanks or commas
// (PREFERENCES/QZV_USB_IDS).
constexpr const char *kQZVAdapterUsbIds = "1209:5a56";
// The friendly name given to a port of the adapter; it carries the text the adapter is known by.
constexpr const char *kQZVAdapterName = "Valtaro QZV USB Adapter";

// The names of the serial ports the system has: "COMn" for ports with a COM number, the device
// path for the others. False (list empty) when the system's list cannot be read.
bool EnumSerialPorts(std::vector<std::string> &ports);

// Records the friendly name of every COM number present and the lowest adapter port.
void ScanComPorts();
// "not scanned", "invalid port#", the friendly name or "unknown".
const char *GetComPortName(unsigned port);
bool IsQZVPort(unsigned port);
// The lowest COM number of the adapter present at the last scan; 0 for none or before a scan.
int GetQZVAdapterPort();

// The sorted COM numbers by PREFERENCES/COMScanMethod: 1 every COMn up to COM_MAX whose device
// exists, 2 every COMn up to 255 whose device opens or is in use, else the system's list.
void ProbeComPorts(std::vector<unsigned> &ports);
int GetComScanMethod();

// Tests: the USB ports as the system would report them (replaces QSerialPortInfo), and a fresh
// start (not scanned).
struct ScannedSerialPort
{
    std::string device;      // "/dev/ttyUSB0"
    std::string description; // the product text the device reports
    int vendorId = -1;       // -1: not a USB device
    int productId = -1;
};
void SetSerialPortSourceForTest(std::vector<ScannedSerialPort> ports, bool useSource);
void ResetComPortScanForTest();
