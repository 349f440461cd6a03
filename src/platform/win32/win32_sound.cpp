// Win32 sound services for the player: waveOut with a completion function, the MCI "sequencer"
// device, temporary files and committed virtual memory. Links with winmm.
//
// Implements every operation of platform/sound.h, each as the one system call it names.
#include "platform/sound.h"

#include "platform/win32/win32.h"

#include <windows.h>

#include <mmsystem.h>

#include <cwchar>
#include <new>

namespace showsaver::platform {
namespace {

static_assert(sizeof(WAVEHDR) <= sizeof(WaveHeader::systemRecord),
              "the system's buffer record must fit the room the header keeps for it");

HWAVEOUT waveOut(WaveOutput device) {
    return reinterpret_cast<HWAVEOUT>(device);
}

WAVEHDR* systemHeader(WaveHeader& header) {
    return std::launder(reinterpret_cast<WAVEHDR*>(header.systemRecord));
}

// Runs on the audio system's thread. The core's done function travels as the instance data and
// the core's header in the system header's user field, so nothing else needs to be looked up.
void CALLBACK waveOutDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE)
        return;
    auto* done = reinterpret_cast<WaveDoneFunction>(instance);
    auto* header = reinterpret_cast<WaveHeader*>(reinterpret_cast<WAVEHDR*>(param1)->dwUser);
    done(*header);
}

} // namespace

std::uint32_t openWaveOutput(WaveOutput& device, const std::uint8_t* format, std::size_t formatSize,
                             WaveDoneFunction onDone) {
    device = 0;
    if (formatSize < sizeof(WAVEFORMATEX))
        return WAVERR_BADFORMAT;
    HWAVEOUT handle = nullptr;
    const MMRESULT result =
        waveOutOpen(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX*>(format),
                    reinterpret_cast<DWORD_PTR>(&waveOutDone), reinterpret_cast<DWORD_PTR>(onDone),
                    CALLBACK_FUNCTION);
    if (result == MMSYSERR_NOERROR)
        device = reinterpret_cast<WaveOutput>(handle);
    return result;
}

std::uint32_t prepareWaveBuffer(WaveOutput device, WaveHeader& header) {
    WAVEHDR* record = new (header.systemRecord) WAVEHDR{};
    record->lpData = reinterpret_cast<LPSTR>(header.data);
    record->dwBufferLength = header.bufferLength;
    record->dwUser = reinterpret_cast<DWORD_PTR>(&header);
    return waveOutPrepareHeader(waveOut(device), record, sizeof(WAVEHDR));
}

std::uint32_t unprepareWaveBuffer(WaveOutput device, WaveHeader& header) {
    return waveOutUnprepareHeader(waveOut(device), systemHeader(header), sizeof(WAVEHDR));
}

std::uint32_t writeWaveBuffer(WaveOutput device, WaveHeader& header) {
    // The final piece of a sound is shorter than the buffer it was prepared with.
    WAVEHDR* record = systemHeader(header);
    record->dwBufferLength = header.bufferLength;
    return waveOutWrite(waveOut(device), record, sizeof(WAVEHDR));
}

std::uint32_t pauseWaveOutput(WaveOutput device) {
    return waveOutPause(waveOut(device));
}
std::uint32_t resetWaveOutput(WaveOutput device) {
    return waveOutReset(waveOut(device));
}
std::uint32_t closeWaveOutput(WaveOutput device) {
    return waveOutClose(waveOut(device));
}

std::uint8_t* allocateBlock(std::size_t size) {
    if (size == 0)
        return nullptr;
    return static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void releaseBlock(std::uint8_t* block) {
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}

std::uint32_t openSequencer(const std::string& path, SequencerDevice& device) {
    device = 0;
    // The wide form, as for every path: the temporary folder may be named in any script.
    const std::wstring element = win32::widePath(path);
    MCI_OPEN_PARMSW parameters{};
    parameters.lpstrDeviceType = L"sequencer";
    parameters.lpstrElementName = element.c_str();
    const MCIERROR result = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                                            reinterpret_cast<DWORD_PTR>(&parameters));
    if (result == 0)
        device = parameters.wDeviceID;
    return result;
}

std::uint32_t playSequencer(SequencerDevice device, WindowHandle notifyWindow) {
    MCI_PLAY_PARMS parameters{};
    parameters.dwCallback = static_cast<DWORD_PTR>(notifyWindow);
    return mciSendCommandW(device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&parameters));
}

std::uint32_t closeSequencer(SequencerDevice device) {
    return mciSendCommandW(device, MCI_CLOSE, 0, 0);
}

std::string tempFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return win32::utf8Path(folder, length);
}

std::string createTempFile(const std::string& folder, const char* prefix) {
    // With unique number 0 the system picks the name and creates the file with CREATE_NEW, moving
    // on to the next number while a file of that name exists: the file is always a new one.
    wchar_t widePrefix[4] = {};
    for (std::size_t i = 0; i < 3 && prefix[i] != '\0'; ++i)
        widePrefix[i] = static_cast<wchar_t>(static_cast<unsigned char>(prefix[i]));
    wchar_t path[MAX_PATH];
    if (GetTempFileNameW(win32::widePath(folder).c_str(), widePrefix, 0, path) == 0)
        return {};
    return win32::utf8Path(path, wcslen(path));
}

bool deleteFile(const std::string& path) {
    return DeleteFileW(win32::widePath(path).c_str()) != 0;
}

} // namespace showsaver::platform
