#pragma once

/** The one-pole low-pass that smooths a band's added signal while its dark switch is on. */
struct DarkFilter
{
    /** One-pole coefficient, in [0, 1]. */
    float coeff = 1.0f;

    /** 1 - coeff. */
    float complement = 0.0f;

    /** Low-pass output of each channel. */
    float state[2] = { 0.0f, 0.0f };
};
