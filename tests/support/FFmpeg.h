// SPDX-License-Identifier: MIT
#pragma once
// Runs ffprobe and ffmpeg, the outside judges of the movies the program writes.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// A program whose standard output is read through a pipe; its error output is kept aside.
class TChildProcess {
public:
    explicit TChildProcess(const std::vector<std::string>& Arguments) : FErrors(std::tmpfile()) {
        int Pipe[2];
        if (FErrors == nullptr || pipe(Pipe) != 0) return;
        FChild = fork();
        if (FChild == 0) {
            dup2(Pipe[1], STDOUT_FILENO);
            dup2(fileno(FErrors), STDERR_FILENO);
            close(Pipe[0]);
            close(Pipe[1]);
            std::vector<char*> Argv;
            for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
            Argv.push_back(nullptr);
            execvp(Argv[0], Argv.data());
            _exit(127);
        }
        close(Pipe[1]);
        FOutput = Pipe[0];
    }
    ~TChildProcess() {
        Wait();
        if (FErrors != nullptr) std::fclose(FErrors);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Reads exactly Size bytes of the output; false when it ends first.
    bool Read(void* Buffer, size_t Size) {
        auto* Bytes = static_cast<char*>(Buffer);
        while (Size > 0) {
            const ssize_t Got = read(FOutput, Bytes, Size);
            if (Got <= 0) return false;
            Bytes += Got;
            Size -= static_cast<size_t>(Got);
        }
        return true;
    }

    std::string ReadAll() {
        std::string Output;
        char Block[65536];
        ssize_t Got;
        while ((Got = read(FOutput, Block, sizeof Block)) > 0) Output.append(Block, static_cast<size_t>(Got));
        return Output;
    }

    // Closes the output, waits for the end and returns the exit status (-1 when it did not exit).
    int Wait() {
        if (FOutput >= 0) close(FOutput);
        FOutput = -1;
        if (FChild > 0) {
            int Status = 0;
            waitpid(FChild, &Status, 0);
            FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
            FChild = -1;
        }
        return FStatus;
    }

    // What the program wrote to its error output, once it has ended.
    std::string Errors() {
        Wait();
        std::string Text;
        if (FErrors == nullptr) return "no error file";
        std::rewind(FErrors);
        int C;
        while ((C = std::fgetc(FErrors)) != EOF) Text.push_back(static_cast<char>(C));
        return Text;
    }

private:
    std::FILE* FErrors;
    pid_t FChild = -1;
    int FOutput = -1;
    int FStatus = -1;
};

struct TProbe {
    std::map<std::string, std::string> Fields;  // format=nb_streams and the video stream's fields
    std::string Errors;                         // everything ffprobe found wrong
    int Status = -1;
};

// The file's streams as ffprobe reports them, frames counted by reading every one.
inline TProbe ProbeVideo(const std::string& Path) {
    TChildProcess Probe({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                         "-show_entries",
                         "format=nb_streams:stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,"
                         "nb_frames,nb_read_frames",
                         "-of", "default=noprint_wrappers=1", Path});
    TProbe Result;
    const std::string Output = Probe.ReadAll();
    size_t Start = 0;
    while (Start < Output.size()) {
        const size_t LineEnd = std::min(Output.find('\n', Start), Output.size());
        const std::string Line = Output.substr(Start, LineEnd - Start);
        const size_t Equals = Line.find('=');
        if (Equals != std::string::npos) Result.Fields[Line.substr(0, Equals)] = Line.substr(Equals + 1);
        Start = LineEnd + 1;
    }
    Result.Status = Probe.Wait();
    Result.Errors = Probe.Errors();
    return Result;
}

// ffmpeg decoding the file's first video stream to raw frames of PixelFormat ("rgb24", "pal8")
// on its output, every frame once, in stream order.
inline std::vector<std::string> DecodeArguments(const std::string& Path, const std::string& PixelFormat) {
    return {"ffmpeg", "-v", "error", "-nostdin", "-i", Path, "-map", "0:v:0", "-fps_mode", "passthrough",
            "-f", "rawvideo", "-pix_fmt", PixelFormat, "-"};
}
