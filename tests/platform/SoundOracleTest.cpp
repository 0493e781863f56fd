// Whole sound chains played through SDL's disk driver and measured with sox.
#include "platform/SdlWaveDevice.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Rendered
{
    std::vector<int16_t> produced; // what OutputSample returned
    std::vector<int16_t> played;   // what the device wrote out
    std::string path;
    std::shared_ptr<qxtest::CTempFolder> folder = std::make_shared<qxtest::CTempFolder>();
};

// Runs the board's per-tick mix for the given time: seed the accumulators with
// silence, fold in each source, convert and queue.
Rendered Render(const std::string& name, double seconds, const std::function<void(CQxSound&, int)>& tick)
{
    Rendered out;
    out.path = (*out.folder / (name + ".raw")).string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.path.c_str(), 1);
    {
        CQxSound sound(std::make_unique<CSdlWaveDevice>());
        EXPECT_TRUE(sound.IsOpen());
        sound.SetVolume(0xFFFF);
        sound.SetWaitTimeout(qxtest::kHangLimit);
        int n = static_cast<int>(seconds * CQxSound::kSamplesPerSec);
        for (int i = 0; i < n; i++)
        {
            sound.m_fAccLeft = sound.m_fAccRight = 0.0;
            tick(sound, i);
            int16_t l, r;
            sound.OutputSample(l, r);
            out.produced.push_back(l);
            out.produced.push_back(r);
        }
        // Only whole buffers reach the device.
        out.produced.resize(out.produced.size() / CQxSound::kValuesPerBuffer * CQxSound::kValuesPerBuffer);
    }
    out.played = qxtest::ReadSamples(out.path);
    return out;
}

// The played stream is the produced one with runs of silence put in where the
// device found nothing queued (at the start, and whenever this thread fell
// behind the driver's clock on a busy machine). Takes those runs out again and
// checks that what is left is exactly what was produced; the measurements are
// made on that, the sound the driver actually took, never on the gaps.
void ExpectPlayedAsProduced(Rendered& r)
{
    const size_t produced = r.produced.size() / 2, played = r.played.size() / 2;
    ASSERT_GT(produced, 0u);
    auto silent = [&](size_t frame) { return r.played[2 * frame] == 0 && r.played[2 * frame + 1] == 0; };
    std::vector<int16_t> taken;
    taken.reserve(r.produced.size());
    size_t next = 0, gaps = 0;
    for (size_t frame = 0; frame < played; frame++)
    {
        if (next < produced && r.played[2 * frame] == r.produced[2 * next] &&
            r.played[2 * frame + 1] == r.produced[2 * next + 1])
        {
            taken.push_back(r.played[2 * frame]);
            taken.push_back(r.played[2 * frame + 1]);
            next++;
            continue;
        }
        ASSERT_TRUE(silent(frame)) << "played frame " << frame << " is not produced frame " << next;
        gaps++;
    }
    // A silent frame of the sound may be taken for a gap's and the gap's for
    // it: the frames left are the same either way.
    ASSERT_EQ(next, produced) << "frames never played";
    if (gaps > 0)
        std::printf("%s: %zu frames of silence where the device ran dry\n", r.path.c_str(), gaps);
    r.path = (*r.folder / "taken.raw").string();
    qxtest::WriteFile(r.path, qxtest::WordsToBytes(std::vector<uint16_t>(taken.begin(), taken.end()), 0));
}

struct SoxMeasure
{
    std::map<std::string, double> stat; // "Mean amplitude" -> value, ...
    std::map<double, double> spectrum;  // frequency -> summed power of all windows
    // The strongest frequency, refined between the bins by a parabola.
    double PeakFrequency() const
    {
        if (spectrum.size() < 3)
            return 0.0;
        auto best = spectrum.begin();
        for (auto it = spectrum.begin(); it != spectrum.end(); ++it)
            if (it->second > best->second)
                best = it;
        if (best == spectrum.begin() || std::next(best) == spectrum.end())
            return best->first;
        double a = std::log(std::prev(best)->second), b = std::log(best->second),
               c = std::log(std::next(best)->second);
        double width = std::next(best)->first - best->first;
        double denom = a - 2 * b + c;
        return best->first + (denom != 0 ? 0.5 * (a - c) / denom * width : 0.0);
    }
};

// sox's "stat" and spectrum of one channel of the raw file, from 0.5 s (the DC
// remover has settled) for one second.
SoxMeasure Sox(const std::string& path, int channel)
{
    const qxtest::TOOL_RESULT sox =
        qxtest::RunTool("sox -t raw -r 44100 -e signed-integer -b 16 -L -c 2 " + qxtest::ShellQuote(path) +
                        " -n remix " + std::to_string(channel) + " trim 0.5 1.0 stat -freq");
    SoxMeasure m;
    std::istringstream lines(sox.output);
    for (std::string s; std::getline(lines, s);)
    {
        size_t colon = s.find(':');
        if (colon == std::string::npos)
        {
            std::istringstream words(s);
            double f, v;
            if (words >> f >> v)
                m.spectrum[f] += v;
            continue;
        }
        std::string key;
        std::istringstream words(s.substr(0, colon));
        for (std::string w; words >> w;)
            key += (key.empty() ? "" : " ") + w;
        try
        {
            m.stat[key] = std::stod(s.substr(colon + 1));
        }
        catch (...)
        {
        }
    }
    return m;
}

void ExpectMeasured(const SoxMeasure& m)
{
    ASSERT_TRUE(m.stat.count("Mean amplitude") && m.stat.count("RMS amplitude"))
        << "sox gave no stat: is it installed?";
    ASSERT_GT(m.spectrum.size(), 100u) << "sox gave no spectrum";
}

TEST(SoundOracle, AYToneSoundsAtTheRegisterFrequency)
{
    CEMU2149 ay;
    ay.WriteRegister(0, 100); // 3428572 / 32 / 100 = 1071.4 Hz
    ay.WriteRegister(1, 0);
    ay.WriteRegister(7, 0x3E);
    ay.WriteRegister(8, 0x0F);
    CSpeaker speaker;
    CCovox covox;
    Rendered r =
        Render("ay", 2.0,
               [&](CQxSound& sound, int)
               {
                   double l, rr;
                   for (CSpeaker* source : {static_cast<CSpeaker*>(&speaker), static_cast<CSpeaker*>(&covox),
                                            static_cast<CSpeaker*>(&ay)})
                   {
                       source->GetSample(l, rr);
                       sound.MixSample(l, rr);
                   }
               });
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedAsProduced(r));
    SoxMeasure m = Sox(r.path, 1);
    ExpectMeasured(m);
    auto& stat = m.stat;
    EXPECT_NEAR(m.PeakFrequency(), 3428572.0 / 32 / 100, 1071.4 * 0.005);
    EXPECT_NEAR(stat["Mean amplitude"], 0.0, 0.005);
    // About +-0.25 of full scale: nowhere near a limit or a wrap.
    EXPECT_GT(stat["Maximum amplitude"], 0.2);
    EXPECT_LT(stat["Maximum amplitude"], 0.3);
    EXPECT_LT(stat["Minimum amplitude"], -0.2);
    EXPECT_GT(stat["Minimum amplitude"], -0.3);
}

TEST(SoundOracle, SpeakerSquareWaveIsCentredByTheDCRemover)
{
    CSpeaker speaker;
    Rendered r = Render("speaker", 2.0,
                        [&](CQxSound& sound, int i)
                        {
                            speaker.SetReg177716Out((i / 50) % 2 ? 0144 : 0); // 441 Hz
                            double l, rr;
                            speaker.GetSample(l, rr);
                            sound.MixSample(l, rr);
                        });
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedAsProduced(r));
    for (int channel : {1, 2})
    {
        SoxMeasure m = Sox(r.path, channel);
        ExpectMeasured(m);
        auto& stat = m.stat;
        EXPECT_NEAR(m.PeakFrequency(), 441.0, 441.0 * 0.005);
        EXPECT_NEAR(stat["Mean amplitude"], 0.0, 0.005); // the speaker alone is 0..0.5
        EXPECT_GT(stat["Maximum amplitude"], 0.45);
        EXPECT_LT(stat["Maximum amplitude"], 0.55);
        EXPECT_LT(stat["Minimum amplitude"], -0.45);
        EXPECT_GT(stat["Minimum amplitude"], -0.55);
    }
}

TEST(SoundOracle, LoudMixIsLimitedNotWrapped)
{
    // Speaker and Covox swinging together go past full scale on both sides.
    CSpeaker speaker;
    CCovox covox;
    Rendered r = Render("loud", 2.0,
                        [&](CQxSound& sound, int i)
                        {
                            bool high = (i / 50) % 2;
                            speaker.SetReg177716Out(high ? 0144 : 0);
                            covox.SetReg177714Out(high ? 0x00FF : 0x0000);
                            double l, rr;
                            speaker.GetSample(l, rr);
                            sound.MixSample(l, rr);
                            covox.GetSample(l, rr);
                            sound.MixSample(l, rr);
                        });
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedAsProduced(r));
    SoxMeasure m = Sox(r.path, 1);
    ExpectMeasured(m);
    auto& stat = m.stat;
    // Limited: a square wave at full scale. Wrapped, the peaks would fold to about
    // -0.75 and +0.25, with a mean of -0.25 and an RMS near 0.56.
    EXPECT_GT(stat["Maximum amplitude"], 0.99);
    EXPECT_LT(stat["Minimum amplitude"], -0.99);
    EXPECT_GT(stat["RMS amplitude"], 0.9);
    EXPECT_NEAR(stat["Mean amplitude"], 0.0, 0.05);
    EXPECT_NEAR(m.PeakFrequency(), 441.0, 441.0 * 0.005);
}

} // namespace
