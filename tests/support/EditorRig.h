#pragma once

#include "editor/PluginEditor.h"
#include "plugin/DemoSignal.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PointerRobot.h"

/** The real editor in a window, driven through its window peer; the processor is fed with the
    demo signal on demand and the view ticks as its timer would. In a host's wrapper, the editor
    is a child of the window's top component, as JUCE's VST3 and LV2 wrappers put it. */
struct EditorRig
{
    enum class Window { ofItsOwn, inAHostsWrapper };

    explicit EditorRig (Window w = Window::ofItsOwn)
        : window (w)
    {
        processor.prepareToPlay (48000.0, 4096);
        open();
    }

    ~EditorRig()
    {
        robot.reset();
        editor.reset();
        wrapper.reset();
        processor.releaseResources();
    }

    /** Audio in, the view ticking, the message loop running (timers, the layer's dance). */
    void play (int hops)
    {
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;

        for (int hop = 0; hop < hops; ++hop)
        {
            demo.render (buffer.getWritePointer (0), 4096);
            buffer.copyFrom (1, 0, buffer, 0, 0, 4096);
            processor.processBlock (buffer, midi);
            pumpMessages (8);
            editor->getSpectrumView().advance();
        }
    }

    /** A new window on the same processor, as a host reopening the plug-in. */
    void reopen()
    {
        robot.reset();
        editor.reset();
        wrapper.reset();
        open();
    }

    juce::Point<float> inDisplay (float fx, float fy) const
    {
        const auto area = editor->getSpectrumArea().toFloat();
        return { area.getX() + fx * area.getWidth(), area.getY() + fy * area.getHeight() };
    }

    void clickButton (const char* name)
    {
        robot->click (robot->centreOf (*editor->getToolbars().findButton (name)));
    }

    void key (const juce::KeyPress& k)
    {
        robot->getPeer()->handleKeyPress (k);
    }

    QuillviewProcessor processor;
    DemoSignal demo { 48000.0 };
    std::unique_ptr<QuillviewEditor> editor;
    std::unique_ptr<PointerRobot> robot;
    std::unique_ptr<juce::Component> wrapper;

private:
    void open()
    {
        editor = std::make_unique<QuillviewEditor> (processor);
        editor->getSpectrumView().stopTimer();

        if (window == Window::ofItsOwn)
        {
            robot = std::make_unique<PointerRobot> (*editor);
            return;
        }

        wrapper = std::make_unique<juce::Component>();
        wrapper->setSize (editor->getWidth(), editor->getHeight());
        wrapper->addAndMakeVisible (*editor);
        robot = std::make_unique<PointerRobot> (*wrapper);
    }

    Window window;
};
