// Run under ThreadSanitizer (the TSAN tests) and AddressSanitizer (scripts/sanitize.sh): instances come and go
// while others read their spectra through outlets, each instance with its audio thread pushing
// and its analysis thread publishing.

#include "plugin/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    /** What an instance brings to the registry: its analyzer, fed by an audio thread of its own. */
    struct Instance
    {
        explicit Instance (juce::int64 seed)
            : audio ([this, seed]
              {
                  juce::Random random (seed);
                  std::vector<float> block (1024);

                  while (running)
                  {
                      for (auto& s : block)
                          s = random.nextFloat() - 0.5f;

                      analyzer.pushSamples (block.data(), (int) block.size());
                      std::this_thread::sleep_for (std::chrono::microseconds (300));
                  }
              })
        {
            analyzer.sampleRate.store (48000.0);
            analyzer.requestedOrder.store (SpectrumAnalyzer::minOrder);
            analyzer.startThread();
            id = InstanceRegistry::get().add (analyzer);
        }

        ~Instance()
        {
            // As the processor goes: out of the registry first, then its threads stop.
            InstanceRegistry::get().remove (id);
            running = false;
            audio.join();
        }

        SpectrumAnalyzer analyzer;
        std::atomic<bool> running { true };
        std::thread audio;
        int id = 0;
    };
}

TEST (InstanceRegistryConcurrency, InstancesComeAndGoWhileOthersReadThem)
{
    using namespace std::chrono;
    auto& registry = InstanceRegistry::get();
    std::vector<std::unique_ptr<Instance>> instances;

    for (int i = 0; i < 3; ++i)
        instances.push_back (std::make_unique<Instance> (i + 1));

    struct Watch { int id; std::shared_ptr<SpectrumOutlet> outlet; };
    std::vector<Watch> watches;
    juce::Random random (7);
    int spectraRead = 0, orphansSeen = 0;
    const auto end = steady_clock::now() + seconds (3);

    // The message thread: watches and unwatches at random, reads every outlet at 30 Hz or more,
    // and now and then removes an instance that is being read and adds another.
    for (int step = 0; steady_clock::now() < end; ++step)
    {
        if (random.nextInt (4) == 0 && ! instances.empty())
        {
            const auto id = instances[(size_t) random.nextInt ((int) instances.size())]->id;

            if (auto outlet = registry.watch (id))
                watches.push_back ({ id, outlet });
        }

        if (random.nextInt (6) == 0 && ! watches.empty())
        {
            const auto w = (size_t) random.nextInt ((int) watches.size());
            registry.unwatch (watches[w].id, watches[w].outlet);
            watches.erase (watches.begin() + (long) w);
        }

        if (step % 20 == 19)
        {
            instances.erase (instances.begin() + random.nextInt ((int) instances.size()));
            instances.push_back (std::make_unique<Instance> (step));
        }

        for (auto& watch : watches)
        {
            const auto spectrum = watch.outlet->readNewest();
            orphansSeen += watch.outlet->isOrphaned() ? 1 : 0;

            if (spectrum.numBins == 0)
                continue;

            ASSERT_EQ (spectrum.numBins, spectrum.fftSize / 2 + 1);
            auto sum = 0.0f;

            for (int k = 0; k < spectrum.numBins; ++k)
                sum += spectrum.db[k];

            ASSERT_TRUE (std::isfinite (sum));
            ++spectraRead;
        }

        std::this_thread::sleep_for (milliseconds (10));
    }

    for (auto& watch : watches)
        registry.unwatch (watch.id, watch.outlet);

    instances.clear();
    EXPECT_TRUE (registry.list().empty());
    EXPECT_GT (spectraRead, 100);
    EXPECT_GT (orphansSeen, 0) << "some outlets outlived their instance";
}
