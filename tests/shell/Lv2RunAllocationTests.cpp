// The LV2 plug-in's run() as a host calls it on its audio thread: whatever the block length and
// whatever the controls do, it allocates nothing once the plug-in is active.

#include "shell/Lv2Plugin.h"
#include "shell/Lv2UridMap.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace veltrane::test;

// Checks that the counter sees an allocation at all, so the zero count in the next test means
// something.
TEST (Lv2Run, CounterSeesAnAllocation)
{
    EXPECT_GE (allocationsDuring ([]
                                  { std::make_unique<std::vector<float>> (100).reset(); }),
               1);
}

TEST (Lv2Run, AllocatesNothingForAnyBlockLengthOrControlChange)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Lv2UridMap urids;
        // The feature list ends with a null entry and offers only the URID map.
        const LV2_Feature* features[] = { urids.getMapFeature(), nullptr };
        const auto& descriptor = Lv2Plugin::getDescriptor();
        // The plug-in is instantiated through its own descriptor, as a host would do it, without
        // lilv.
        auto* handle = descriptor.instantiate (&descriptor, rate, "", features);
        ASSERT_NE (handle, nullptr);
        auto& plugin = *static_cast<Lv2Plugin*> (handle);

        constexpr int maxFrames = 10000;
        // Port index p uses row p of this buffer. Rows 0 and 1 are filled with noise in [-0.5,
        // 0.5), and the other rows start at zero.
        juce::AudioBuffer<float> audio (4, maxFrames);
        juce::Random random (16);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < maxFrames; ++i)
                audio.setSample (channel, i, random.nextFloat() - 0.5f);

        // Holds one float per port. The audio ports' slots are never connected.
        std::vector<float> ports (plugin.getNumPorts(), 0.0f);

        for (uint32_t port = 0; port < Lv2Plugin::numAudioPorts; ++port)
            descriptor.connect_port (handle, port, audio.getWritePointer ((int) port));

        for (uint32_t port = Lv2Plugin::numAudioPorts; port < plugin.getNumPorts(); ++port)
            descriptor.connect_port (handle, port, &ports[port]);

        // Every control starts at its default, and the enabled port is set before activate.
        for (size_t i = 0; i < plugin.getControlPorts().size(); ++i)
            ports[Lv2Plugin::firstControlPort + i] = plugin.getControlPorts()[i].defaultValue;

        ports[plugin.getEnabledPort()] = 1.0f;
        descriptor.activate (handle);

        // Every band active, then every control moved between blocks of every length,
        // bypass switched on and off.
        for (int band = 0; band < 4; ++band)
            ports[Lv2Plugin::firstControlPort + (uint32_t) band * 6] = 9.0f;

        // Two runs at the new settings happen before counting starts, so work done on the first
        // runs after activation falls outside the count.
        descriptor.run (handle, 512);
        descriptor.run (handle, 512);

        int block = 0;
        const auto count = allocationsDuring ([&]
                                              {
                                                  // The block lengths include 1, an odd 7, the pair
                                                  // 4096 and 4097 one frame apart, and the whole
                                                  // buffer.
                                                  for (const auto frames : { 1, 7, 64, 512, 4096, 4097, maxFrames })
                                                  {
                                                      for (size_t i = 0; i < plugin.getControlPorts().size(); ++i)
                                                      {
                                                          const auto& control = plugin.getControlPorts()[i];
                                                          // t steps through 0, 0.25, 0.5, 0.75 and 1, offset
                                                          // by the control's index. In block 0, control 2 gets
                                                          // t = 0.5 and lands mid-range, so every control
                                                          // changes between blocks.
                                                          const auto t = (float) ((block + (int) i) % 5) / 4.0f;
                                                          ports[Lv2Plugin::firstControlPort + i] = control.minimum + t * (control.maximum - control.minimum);
                                                      }

                                                      // Of the seven blocks, blocks 2 and 5 run with
                                                      // enabled at 0.
                                                      ports[plugin.getEnabledPort()] = block % 3 == 2 ? 0.0f : 1.0f;
                                                      descriptor.run (handle, (uint32_t) frames);
                                                      ++block;
                                                  } });

        EXPECT_EQ (count, 0);
        // After the runs, the latency output port must hold the processor's latency.
        EXPECT_EQ (ports[plugin.getLatencyPort()], (float) plugin.getProcessor().getLatencySamples());

        descriptor.deactivate (handle);
        descriptor.cleanup (handle);
    }
}
