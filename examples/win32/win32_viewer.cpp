// A Windows viewer in one file: plays a session file that `pixora record`
// wrote through PixoraMobile.dll into a window, at the pace it was recorded,
// as a viewer shows what its connection receives.
//
//   win32_viewer SESSION.pxsn [--rotate N] [--stretch N/D] [--save OUT.bmp]
//
// Keys: R turns the view a quarter further, S goes through the stretch ratios
// 1/1, 1/2 and 2/1, Esc quits. --rotate and --stretch set the view to start
// with; --save plays the whole session at once, writes what the window then
// shows as a 32-bit BMP picture and exits (status 0 when it was written).
//
// What it shows of the library (docs/viewer-guide.md has the whole story): a
// screen decoder created from the session's options record, a payload stream
// that serves each message's body, every message handed to the Decode
// overload of its kind, the whole canvas invalidated before a plain frame
// ('X' frames mark nothing dirty), Paint on WM_PAINT, and the view turned and
// stretched while the session plays.
//
// Only Win32 and the library's header: no C or C++ run-time function is
// called, so the same file builds with mingw-w64 and with MSVC or clang-cl.
#include <windows.h>
#include <shellapi.h>

#include "pixora/PixoraMobile.h"

namespace {

// --- the session file ---------------------------------------------------
// "PXSN", version 2, the record count and the DecoderOptions record; then per
// record: kind, three zero bytes, message length, payload length, arrival
// time in milliseconds, the message and the payload (docs/session-file.md).
const DWORD SESSION_HEADER_BYTES = 12 + sizeof(DecoderOptions);
const DWORD RECORD_HEADER_BYTES = 16;

enum RecordKind : BYTE {
    RECORD_CONTROL = 1,
    RECORD_TILE_CACHE = 2,
    RECORD_COPY_RECT = 3,
    RECORD_UPDATE = 4,
    RECORD_SET_OPTION = 5,
};

struct Record {
    BYTE kind;
    DWORD timeMs;
    const BYTE* message;
    DWORD messageBytes;
    const BYTE* payload;
    DWORD payloadBytes;
};

DWORD readWord(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | DWORD(at[3]) << 24; }

struct SessionFile {
    BYTE* bytes = nullptr;
    DWORD size = 0;
    DWORD records = 0;
    DWORD played = 0;    // records
    DWORD offset = 0;    // where the next one starts
    DecoderOptions options = {};

    // The whole file into memory: null, or what is wrong with it.
    const char* load(const wchar_t* path) {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "cannot open the session file";
        LARGE_INTEGER length;
        const char* failure = nullptr;
        if (!GetFileSizeEx(file, &length) || length.HighPart != 0 || length.LowPart < SESSION_HEADER_BYTES) {
            failure = "not a session file";
        } else if ((bytes = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, length.LowPart))) == nullptr ||
                   !ReadFile(file, bytes, length.LowPart, &size, nullptr) || size != length.LowPart) {
            failure = "cannot read the session file";
        } else if (readWord(bytes) != readWord(reinterpret_cast<const BYTE*>("PXSN")) || readWord(bytes + 4) != 2) {
            failure = "not a session file of version 2";
        }
        CloseHandle(file);
        if (failure != nullptr) return failure;
        records = readWord(bytes + 8);
        CopyMemory(&options, bytes + 12, sizeof options);
        offset = SESSION_HEADER_BYTES;
        return nullptr;
    }

    // The next record, each length checked against the bytes left before it
    // is taken: a damaged file must not make the viewer read past its end.
    enum Next { GOT_ONE, ENDED, DAMAGED };
    Next peek(Record* record) const {
        if (played == records) return offset == size ? ENDED : DAMAGED;
        const DWORD left = size - offset;
        if (left < RECORD_HEADER_BYTES) return DAMAGED;
        const BYTE* at = bytes + offset;
        record->kind = at[0];
        record->messageBytes = readWord(at + 4);
        record->payloadBytes = readWord(at + 8);
        record->timeMs = readWord(at + 12);
        if (record->messageBytes > left - RECORD_HEADER_BYTES ||
            record->payloadBytes > left - RECORD_HEADER_BYTES - record->messageBytes) {
            return DAMAGED;
        }
        record->message = at + RECORD_HEADER_BYTES;
        record->payload = record->message + record->messageBytes;
        return GOT_ONE;
    }
    void pass(const Record& record) {
        offset += RECORD_HEADER_BYTES + record.messageBytes + record.payloadBytes;
        ++played;
    }
};

// --- the payload stream ---------------------------------------------------
// The library pulls a message's body from here during the Decode: all
// `length` bytes and a nonzero result, or 0 (which raises PIXORA_E_READ_FAILED).
class PayloadStream final : public IPayloadStream {
public:
    void expose(const BYTE* bytes, DWORD size) {
        m_bytes = bytes;
        m_left = size;
    }
    bool allRead() const { return m_left == 0; }

    int32_t Read(void* buffer, int32_t length) override {
        if (length < 0 || DWORD(length) > m_left) return 0;
        CopyMemory(buffer, m_bytes, DWORD(length));
        m_bytes += length;
        m_left -= DWORD(length);
        return 1;
    }

private:
    const BYTE* m_bytes = nullptr;
    DWORD m_left = 0;
};

// --- the viewer -------------------------------------------------------------
const UINT_PTR PLAY_TIMER = 1;
const UINT_PTR SAVE_TIMER = 2;
const UINT PLAY_EVERY_MS = 10;
// A reduced view may hold a flush back for up to 100 ms, done by the
// library's timer on the window: --save waits longer than that.
const UINT SAVE_AFTER_MS = 300;
// Unknown control types are refused after their first 28 bytes were written
// for diagnosis: never hand the library a shorter record.
const DWORD CONTROL_RECORD_MIN = 28;

struct Stretch {
    int numerator;
    int denominator;
};
const Stretch STRETCHES[] = {{1, 1}, {1, 2}, {2, 1}};

struct Viewer {
    SessionFile session;
    PayloadStream stream;
    DecoderOptions options = {};   // the record in force: SetOption needs all of it
    IDecoder* decoder = nullptr;
    HWND window = nullptr;
    DWORD startTick = 0;
    int rotation = 0;
    Stretch stretch = {1, 1};
    const wchar_t* savePath = nullptr;  // --save
    const char* failure = nullptr;
};

// A failure: on the window's owner's screen, or on standard error with --save,
// where nobody is there to close a message box.
void report(const Viewer& viewer, const char* text) {
    if (viewer.savePath == nullptr) {
        MessageBoxA(viewer.window, text, "win32_viewer", MB_ICONERROR | MB_OK);
        return;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(lstrlenA(text)), &written, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
}

// The canvas in canvas pixels (its bitmap is top-down: a negative height).
RECT wholeCanvas(IDecoder* decoder) {
    const BITMAPINFOHEADER canvas = decoder->GetCanvasInformation().header;
    const RECT whole = {0, 0, canvas.biWidth, -canvas.biHeight};
    return whole;
}

// The client area takes the view's size: the canvas turned, then stretched.
void fitWindowToView(const Viewer& viewer) {
    const RECT canvas = wholeCanvas(viewer.decoder);
    const bool turned = viewer.rotation % 2 != 0;
    const Stretch& stretch = viewer.stretch;
    RECT frame = {0, 0, (turned ? canvas.bottom : canvas.right) * stretch.numerator / stretch.denominator,
                  (turned ? canvas.right : canvas.bottom) * stretch.numerator / stretch.denominator};
    const DWORD style = DWORD(GetWindowLongPtrW(viewer.window, GWL_STYLE));
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    SetWindowPos(viewer.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The library paints only what it was told changed: after turning or
// stretching the view, the whole window is out of date.
void setView(Viewer& viewer, int rotation, Stretch stretch) {
    if (rotation != viewer.rotation) {
        // The initial rotation is added to the options' desktop rotation at
        // every set-up; a set-up that changes nothing else keeps the canvas's
        // pixels (one that changes nothing at all clears them).
        viewer.rotation = rotation;
        Pixora_SetInitRotate(rotation);
        viewer.options.flags = 0;
        if (viewer.decoder->SetOption(&viewer.options) == 0) {
            viewer.failure = "SetOption refused the new rotation";
            report(viewer, viewer.failure);
        }
    }
    viewer.stretch = stretch;
    viewer.decoder->SetStretchRatio(stretch.numerator, stretch.denominator, stretch.numerator,
                                    stretch.denominator);
    fitWindowToView(viewer);
    InvalidateRect(viewer.window, nullptr, FALSE);
}

// Tile-cache, copy-rectangle and update records are the 4-byte MessageHeader
// alone; their bodies come through the payload stream.
template <class Message>
bool headerOf(const Record& record, Message* message) {
    static_assert(sizeof(Message) == sizeof(MessageHeader), "a message record is its header");
    if (record.messageBytes != sizeof(Message)) return false;
    CopyMemory(message, record.message, sizeof(Message));
    return true;
}

// One record as a viewer's connection would deliver it. A decoding failure is
// raised as a structured exception (PIXORA_E_*): a viewer catches it around
// Decode (MSVC: __try/__except) and asks the remote host for a state
// synchronisation; this example lets it end the program.
bool play(Viewer& viewer, const Record& record) {
    IDecoder* decoder = viewer.decoder;
    viewer.stream.expose(record.payload, record.payloadBytes);
    switch (record.kind) {
    case RECORD_CONTROL: {
        // The body travels inside the record, after the header.
        BYTE shortRecord[CONTROL_RECORD_MIN] = {};
        const BYTE* control = record.message;
        if (record.messageBytes < CONTROL_RECORD_MIN) {
            CopyMemory(shortRecord, record.message, record.messageBytes);
            control = shortRecord;
        }
        decoder->Decode(reinterpret_cast<const ControlMessage*>(control));
        break;
    }
    case RECORD_TILE_CACHE: {
        TileCacheMessage message;
        if (!headerOf(record, &message)) return false;
        decoder->Decode(&message);
        break;
    }
    case RECORD_COPY_RECT: {
        CopyRectMessage message;
        if (!headerOf(record, &message)) return false;
        decoder->Decode(&message);
        break;
    }
    case RECORD_UPDATE: {
        UpdateMessage message;
        if (!headerOf(record, &message)) return false;
        if (viewer.options.encoding == 'X') {
            // A plain frame goes straight into the canvas's memory and marks
            // nothing dirty: mark the whole canvas first, and the update's own
            // flush hands it to the window.
            const RECT whole = wholeCanvas(decoder);
            decoder->Invalidate(&whole);
        }
        decoder->Decode(&message);
        break;
    }
    case RECORD_SET_OPTION: {
        // A whole record: the remote screen changed size, depth or encoding.
        if (record.messageBytes != sizeof viewer.options) return false;
        CopyMemory(&viewer.options, record.message, sizeof viewer.options);
        viewer.options.stream.pointer = &viewer.stream;
        if (decoder->SetOption(&viewer.options) == 0) return false;
        // The canvas was cleared or rebuilt, perhaps in another size.
        fitWindowToView(viewer);
        InvalidateRect(viewer.window, nullptr, FALSE);
        break;
    }
    default:
        return false;  // the state records of a cut session are not played here
    }
    // Every body is read whole; bytes left over mean that viewer and library
    // disagree about the message.
    return viewer.stream.allRead();
}

// The records whose time has come (all of them with --save); then either the
// session has ended or the next one is still ahead.
void playDue(Viewer& viewer) {
    const DWORD now = GetTickCount() - viewer.startTick;
    for (;;) {
        Record record;
        const SessionFile::Next next = viewer.session.peek(&record);
        if (next == SessionFile::ENDED) break;
        if (next == SessionFile::DAMAGED) {
            viewer.failure = "the session file is damaged";
            break;
        }
        if (viewer.savePath == nullptr && record.timeMs > now) return;  // not yet: again at the next tick
        if (!play(viewer, record)) {
            viewer.failure = "a record the viewer cannot play";
            break;
        }
        viewer.session.pass(record);
    }
    KillTimer(viewer.window, PLAY_TIMER);
    if (viewer.failure != nullptr) {
        report(viewer, viewer.failure);
        if (viewer.savePath != nullptr) DestroyWindow(viewer.window);
    } else if (viewer.savePath != nullptr) {
        SetTimer(viewer.window, SAVE_TIMER, SAVE_AFTER_MS, nullptr);
    }
}

// What the window shows, read back from its device context, as a top-down
// 32-bit BMP file.
bool saveWindow(HWND window, const wchar_t* path) {
    RECT client;
    GetClientRect(window, &client);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = client.right;
    header.biHeight = -client.bottom;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const DWORD pixelBytes = DWORD(client.right) * DWORD(client.bottom) * 4;
    void* pixels = nullptr;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP picture = CreateDIBSection(windowDc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                       &pixels, nullptr, 0);
    bool saved = false;
    if (picture != nullptr) {
        HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
        GdiFlush();
        BITMAPFILEHEADER fileHeader = {};
        fileHeader.bfType = 0x4D42;  // "BM"
        fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
        fileHeader.bfSize = fileHeader.bfOffBits + pixelBytes;
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written[3] = {};
            saved = WriteFile(file, &fileHeader, sizeof fileHeader, &written[0], nullptr) &&
                    WriteFile(file, &header, sizeof header, &written[1], nullptr) &&
                    WriteFile(file, pixels, pixelBytes, &written[2], nullptr) &&
                    written[2] == pixelBytes;
            saved = CloseHandle(file) && saved;
        }
        SelectObject(memory, old);
        DeleteObject(picture);
    }
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return saved;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The Viewer given to CreateWindowExW, kept with the window.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    Viewer* viewer = reinterpret_cast<Viewer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (viewer == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // the library paints every pixel of the view
    case WM_PAINT:
        if (viewer->decoder == nullptr) break;
        viewer->decoder->Paint();  // BeginPaint and EndPaint included
        return 0;
    case WM_TIMER:
        if (wParam == PLAY_TIMER) playDue(*viewer);
        if (wParam == SAVE_TIMER) {
            KillTimer(window, SAVE_TIMER);
            UpdateWindow(window);  // what is still invalid is painted now
            if (!saveWindow(window, viewer->savePath)) {
                viewer->failure = "cannot write the picture";
                report(*viewer, viewer->failure);
            }
            DestroyWindow(window);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == 'R') setView(*viewer, (viewer->rotation + 1) % 4, viewer->stretch);
        if (wParam == 'S') {
            // The ratio after the one shown (the first after one of --stretch).
            int next = 0;
            for (int i = 0; i < 3; ++i) {
                if (STRETCHES[i].numerator == viewer->stretch.numerator &&
                    STRETCHES[i].denominator == viewer->stretch.denominator) {
                    next = (i + 1) % 3;
                }
            }
            setView(*viewer, viewer->rotation, STRETCHES[next]);
        }
        if (wParam == VK_ESCAPE) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(viewer->failure == nullptr ? 0 : 1);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A small decimal number, whole text.
bool readNumber(const wchar_t* text, wchar_t end, int* value, const wchar_t** after) {
    int number = 0;
    const wchar_t* at = text;
    for (; *at >= L'0' && *at <= L'9' && at - text < 4; ++at) number = number * 10 + (*at - L'0');
    if (at == text || *at != end) return false;
    *value = number;
    *after = at + 1;
    return true;
}

// SESSION.pxsn [--rotate N] [--stretch N/D] [--save OUT.bmp]
struct Arguments {
    const wchar_t* sessionPath = nullptr;
    int rotation = 0;
    Stretch stretch = {1, 1};
    const wchar_t* savePath = nullptr;
};

bool readArguments(int count, wchar_t** arguments, Arguments* read) {
    if (count < 2 || count % 2 != 0) return false;
    read->sessionPath = arguments[1];
    for (int i = 2; i < count; i += 2) {
        const wchar_t* value = arguments[i + 1];
        const wchar_t* after = nullptr;
        if (lstrcmpW(arguments[i], L"--rotate") == 0) {
            if (!readNumber(value, L'\0', &read->rotation, &after) || read->rotation > 3) return false;
        } else if (lstrcmpW(arguments[i], L"--stretch") == 0) {
            Stretch& stretch = read->stretch;
            if (!readNumber(value, L'/', &stretch.numerator, &after) ||
                !readNumber(after, L'\0', &stretch.denominator, &after) || stretch.numerator == 0 ||
                stretch.denominator == 0) {
                return false;
            }
        } else if (lstrcmpW(arguments[i], L"--save") == 0) {
            read->savePath = value;
        } else {
            return false;
        }
    }
    return true;
}

int run(Viewer& viewer, HINSTANCE instance) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    Arguments read;
    const bool understood = arguments != nullptr && readArguments(count, arguments, &read);
    viewer.savePath = read.savePath;
    if (!understood) {
        report(viewer, "usage: win32_viewer SESSION.pxsn [--rotate N] [--stretch N/D] [--save OUT.bmp]");
        return 2;
    }
    if (const char* refused = viewer.session.load(read.sessionPath)) {
        report(viewer, refused);
        return 1;
    }

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = L"PixoraWin32Viewer";
    RegisterClassExW(&windowClass);
    viewer.window = CreateWindowExW(0, windowClass.lpszClassName, L"win32_viewer (R: turn, S: stretch)",
                                    WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, instance, &viewer);
    if (viewer.window == nullptr) return 1;

    // One screen decoder for the remote screen, drawing for this window; then
    // the view of the command line, as the keys would set it.
    viewer.options = viewer.session.options;
    viewer.options.stream.pointer = &viewer.stream;  // Pixora_Create always takes the stream
    Pixora_SetInitRotate(0);
    viewer.decoder = Pixora_Create(&viewer.options, viewer.window);
    if (viewer.decoder == nullptr) {
        report(viewer, "Pixora_Create refused the session's options (its log says why)");
        DestroyWindow(viewer.window);
        return 1;
    }
    setView(viewer, read.rotation, read.stretch);
    ShowWindow(viewer.window, SW_SHOWNORMAL);

    viewer.startTick = GetTickCount();
    SetTimer(viewer.window, PLAY_TIMER, PLAY_EVERY_MS, nullptr);
    // The loop also runs the library's own flush timer for reduced views.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Pixora_Delete(viewer.decoder);
    LocalFree(arguments);
    return int(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Viewer viewer;
    return run(viewer, instance);
}
