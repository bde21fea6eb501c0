package com.qmx.telvane;

/**
 * The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038).
 * iRecvMsg stores the septets of a 7-bit message as bytes of their own value,
 * untranslated; this turns them into text.
 */
final class GsmAlphabet {
    private static final String BASIC =
            "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\u001BÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
            + "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
    private static final int ESCAPE = 0x1B;

    private GsmAlphabet() {
    }

    private static char extension(int code) {
        switch (code) {
            case 0x0A: return '\f';
            case 0x14: return '^';
            case 0x28: return '{';
            case 0x29: return '}';
            case 0x2F: return '\\';
            case 0x3C: return '[';
            case 0x3D: return '~';
            case 0x3E: return ']';
            case 0x40: return '|';
            case 0x65: return '€';
            default: return 0;
        }
    }

    /** Septet codes (one per byte) as text; an escape with an unknown code gives a space. */
    static String decode(byte[] septets) {
        StringBuilder b = new StringBuilder(septets.length);
        for (int i = 0; i < septets.length; i++) {
            int c = septets[i] & 0x7F;
            if (c == ESCAPE) {
                if (i + 1 < septets.length) {
                    char x = extension(septets[++i] & 0x7F);
                    b.append(x != 0 ? x : ' ');
                }
                continue;
            }
            b.append(BASIC.charAt(c));
        }
        return b.toString();
    }
}
