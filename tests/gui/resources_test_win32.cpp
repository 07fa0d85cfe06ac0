#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

INT_PTR CALLBACK quiet_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string class_of(HWND hwnd) {
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  return cls;
}

class ResourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    library = LoadLibraryA("progdll.dll");
    ASSERT_NE(library, nullptr);
  }
  void TearDown() override {
    if (library) FreeLibrary(library);
  }
  HMODULE library = nullptr;
};

TEST_F(ResourceLibrary, TemplateHoldsTheFiveControls) {
  HWND dlg = CreateDialogParamA(library, "PRINCIPAL", nullptr, quiet_proc, 0);
  ASSERT_NE(dlg, nullptr);
  const std::pair<int, const char*> controls[] = {
      {700, "Static"}, {101, "Static"}, {110, "ComboBox"}, {550, "Button"}, {551, "Button"}};
  for (const auto& [id, cls] : controls) {
    HWND control = GetDlgItem(dlg, id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_STREQ(class_of(control).c_str(), cls) << id;
  }
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dlg, 110), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  // No default push button: Enter must not start the installation from the drive box.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dlg, 550), GWL_STYLE) & 0xF, BS_PUSHBUTTON);
  DestroyWindow(dlg);
}

TEST_F(ResourceLibrary, PictureHasTheKeyColourInItsTopLeftPixel) {
  auto bitmap = static_cast<HBITMAP>(
      LoadImageA(library, "brevant", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_GT(info.bmWidth, 32);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF key = GetPixel(dc, 0, 0);
  EXPECT_NE(GetPixel(dc, info.bmWidth / 2, info.bmHeight / 2), key);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// The program file as shipped, beside this test program, loaded as data: its
// resources are read without running or linking anything of it.
class ShippedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    folder.erase(folder.find_last_of('\\') + 1);
    program = LoadLibraryExA((folder + "ayudainst.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << folder << "ayudainst.exe";
  }
  void TearDown() override {
    if (program) FreeLibrary(program);
  }
  HMODULE program = nullptr;
};

BOOL CALLBACK collect_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<std::string>*>(names)->push_back(
      IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
  return TRUE;
}

// Icon group resource (RT_GROUP_ICON), little-endian:
//
// | offset    | size | meaning                                   |
// |-----------|------|-------------------------------------------|
// | 0         | 2    | reserved, 0                               |
// | 2         | 2    | type, 1 = icon                            |
// | 4         | 2    | number of images                          |
// | 6 + 14*i  | 1    | width (0 means 256)                       |
// | 7 + 14*i  | 1    | height                                    |
// | 8 + 14*i  | 1    | palette colours                           |
// | 9 + 14*i  | 1    | reserved                                  |
// | 10 + 14*i | 2    | planes                                    |
// | 12 + 14*i | 2    | bits per pixel                            |
// | 14 + 14*i | 4    | size of the image                         |
// | 18 + 14*i | 2    | id of the RT_ICON resource with the image |
//
// Each image (RT_ICON) is a BITMAPINFOHEADER (width, then twice the height: the
// colour rows and the mask rows) followed by its rows.
TEST_F(ShippedProgram, CarriesOneIconGroupProgramaWithSixImages) {
  std::vector<std::string> groups;
  EnumResourceNamesA(program, MAKEINTRESOURCEA(14), collect_name, reinterpret_cast<LONG_PTR>(&groups));  // RT_GROUP_ICON
  EXPECT_EQ(groups, std::vector<std::string>{"PROGRAMA"});

  HRSRC found = FindResourceA(program, "PROGRAMA", MAKEINTRESOURCEA(14));
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(program, found)));
  ASSERT_NE(bytes, nullptr);
  ASSERT_GE(SizeofResource(program, found), 6u);
  auto word = [](const unsigned char* at) { return at[0] | (at[1] << 8); };
  ASSERT_EQ(word(bytes + 2), 1);
  const int count = word(bytes + 4);
  ASSERT_EQ(SizeofResource(program, found), 6u + 14u * static_cast<unsigned>(count));
  std::set<std::pair<int, int>> images;
  for (int i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + 6 + 14 * i;
    const int size = entry[0], bits = word(entry + 6), id = word(entry + 12);
    EXPECT_EQ(entry[0], entry[1]) << "square";
    images.insert({size, bits});

    // The image the entry names is there, of that size and depth, and makes an icon.
    HRSRC image = FindResourceA(program, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
    ASSERT_NE(image, nullptr) << "image " << id;
    const DWORD length = SizeofResource(program, image);
    auto* data = static_cast<BYTE*>(LockResource(LoadResource(program, image)));
    ASSERT_NE(data, nullptr);
    ASSERT_GE(length, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    EXPECT_EQ(header.biWidth, size) << "image " << id;
    EXPECT_EQ(header.biHeight, 2 * size) << "image " << id;
    EXPECT_EQ(header.biBitCount, bits) << "image " << id;
    HICON icon = CreateIconFromResourceEx(data, length, TRUE, 0x00030000, size, size, 0);
    EXPECT_NE(icon, nullptr) << "image " << id;
    if (icon) DestroyIcon(icon);
  }
  const std::set<std::pair<int, int>> expected = {{16, 8},  {16, 24}, {32, 8},
                                                  {32, 32}, {48, 8},  {48, 32}};
  EXPECT_EQ(count, 6);
  EXPECT_EQ(images, expected);
}

}  // namespace
