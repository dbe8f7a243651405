// SPDX-License-Identifier: MIT
// The names of a HID device read from sysfs: a board on USB and a virtual one on uhid, in a
// sysfs tree of our own laid out as the kernel does.
#include "board/linux/device_strings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Missing parent directories are made first, so a caller can name a file deep in a tree that does
// not exist yet. The stream is a temporary that closes at the end of its statement, so the text is
// in the file before the function returns.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

/// hidraw node @p node for the HID device directory @p hid_device (below @p root).
void Link(const fs::path& root, const std::string& node, const fs::path& hid_device) {
    fs::create_directories(root / "class" / "hidraw" / node);
    fs::create_directory_symlink(hid_device, root / "class" / "hidraw" / node / "device");
}

}  // namespace

// strings() builds the same whole tree anew for every row of strings_data() and then asks for that
// row's node alone, so no row depends on another or on their order.
class DeviceStringsTest : public QObject {
    Q_OBJECT
private slots:
    void strings_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("serial");
        // The USB device has serial USB7 as well, so SN42 shows that HID_UNIQ comes first.
        // Manufacturer and product come from the USB attributes, not from HID_NAME, which runs
        // both together.
        QTest::newRow("on USB") << "/dev/hidraw1"
                                << "NXP"
                                << "RGB LED demo board"
                                << "SN42";
        // HID_UNIQ is present but empty here, which has to count as no serial.
        QTest::newRow("on USB, serial from the USB device") << "/dev/hidraw2"
                                                            << "NXP"
                                                            << "RGB LED demo board"
                                                            << "USB7";
        // No USB attributes lie above this device, so HID_NAME serves as the product and the
        // manufacturer stays empty.
        QTest::newRow("virtual, on uhid") << "/dev/hidraw0"
                                          << ""
                                          << "RGB LED virtual board"
                                          << "";
        // The tree has no hidraw9: the result is three empty strings, not an error.
        QTest::newRow("gone") << "/dev/hidraw9"
                              << ""
                              << ""
                              << "";
        QTest::newRow("not a hidraw node") << "/dev/null"
                                           << ""
                                           << ""
                                           << "";
    }
    void strings() {
        QFETCH(QString, path);
        QFETCH(QString, manufacturer);
        QFETCH(QString, product);
        QFETCH(QString, serial);
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();

        const fs::path uhid = root / "devices/virtual/misc/uhid/0003:1FC9:0003.0001";
        Write(uhid / "uevent",
              "DRIVER=hid-generic\nHID_ID=0003:00001FC9:00000003\n"
              "HID_NAME=RGB LED virtual board\nHID_PHYS=rgb-led-virtual-board\n"
              "HID_UNIQ=\nMODALIAS=hid:b0003g0001v00001FC9p00000003\n");
        Link(root, "hidraw0", uhid);

        const fs::path usb = root / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        // Only the first element names std::pair: the list's element type is deduced from it, and
        // the other braces convert to that type.
        for (const auto& [name, value] : {std::pair{"idVendor", "1fc9"},
                                          {"idProduct", "0003"},
                                          {"manufacturer", "NXP"},
                                          {"product", "RGB LED demo board"},
                                          {"serial", "USB7"}}) {
            // The newline is part of the file but not of the expected strings, so the reader has
            // to drop it.
            Write(usb / name, std::string(value) + "\n");
        }
        // The HID directory lies two levels below the USB device, with the interface between them,
        // so the attributes have to be looked for further up.
        const fs::path on_usb = usb / "1-2:1.0/0003:1FC9:0003.0002";
        Write(on_usb / "uevent", "HID_NAME=NXP RGB LED demo board\nHID_UNIQ=SN42\n");
        Link(root, "hidraw1", on_usb);
        const fs::path no_uniq = usb / "1-2:1.1/0003:1FC9:0003.0003";
        Write(no_uniq / "uevent", "HID_NAME=NXP RGB LED demo board\nHID_UNIQ=\n");
        Link(root, "hidraw2", no_uniq);

        const board::HidDeviceStrings strings =
            board::ReadHidDeviceStrings(path.toStdString(), root.string());
        QCOMPARE(QString::fromStdString(strings.manufacturer), manufacturer);
        QCOMPARE(QString::fromStdString(strings.product), product);
        QCOMPARE(QString::fromStdString(strings.serial), serial);
    }
};

QTEST_GUILESS_MAIN(DeviceStringsTest)
#include "device_strings_test.moc"
