/*
    The bank-chunk layout that a VST3 module uses when it replaces an older VST2 version of
    itself: JUCE's VST3 wrapper writes its state behind this header, and reads states that
    carry it. Only the declarations that the wrapper uses are here, written from the
    documented layout (all fields big-endian on disk, 160 bytes up to the chunk data).

    The wrapper includes this file inside its own namespace, so it must not include anything.
*/

#pragma once

/** Header of a bank whose programs are stored as one opaque chunk ("CcnK" / "FBCh"). */
struct fxBank
{
    int chunkMagic; // 'CcnK'
    int byteSize;   // size of this bank, not counting chunkMagic and byteSize
    int fxMagic;    // 'FBCh' for an opaque chunk
    int version;    // 1 or 2
    int fxID;       // the plug-in's unique ID
    int fxVersion;  // the plug-in's version
    int numPrograms;
    char future[128];

    union
    {
        struct
        {
            int size;      // size of the chunk in bytes
            char chunk[8]; // the chunk's first bytes; the rest follows in memory
        } data;
    } content;
};

static_assert (__builtin_offsetof(fxBank, content.data.chunk) == 160, "the chunk data starts 160 bytes into the bank");
static_assert (sizeof (fxBank) >= 160, "the wrapper writes the bank header as 160 bytes");
