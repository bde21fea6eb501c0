package com.qmx.v.cutil;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Loading kivo brings in KivoCore and the driver next to it; a missing one makes
 * System.loadLibrary fail with UnsatisfiedLinkError naming it.
 */
class LibraryLoadingTest {
    static Stream<Arguments> folders() {
        return Stream.of(
            // libraries in the folder, expected line of the child JVM
            Arguments.of(new String[] {"libkivo.so", "libKivoCore.so", "libphonic_ubox.so"},
                    "mapped=\\[libKivoCore\\.so, libkivo\\.so, libphonic_ubox\\.so\\]"),
            Arguments.of(new String[] {"libkivo.so", "libKivoCore.so"},
                    "unsatisfied: .*libphonic_ubox\\.so.*"),
            Arguments.of(new String[] {"libkivo.so", "libphonic_ubox.so"},
                    "unsatisfied: .*libKivoCore\\.so.*"),
            Arguments.of(new String[] {}, "unsatisfied: .*kivo.*java\\.library\\.path.*"));
    }

    @ParameterizedTest
    @MethodSource("folders")
    void loadingKivoLoadsItsLibrariesOrFails(String[] libraries, String expected,
            @TempDir Path dir) throws Exception {
        Path built = Path.of(System.getProperty("java.library.path"));
        for (String lib : libraries) {
            Files.copy(built.resolve(lib), dir.resolve(lib));
        }
        ChildJvm r = ChildJvm.runWithLibraryPath(dir.toString(), "DiagMain", "load");
        assertEquals(0, r.exitCode, r.err());
        String[] lines = r.out().split("\n");
        String last = lines[lines.length - 1];
        assertTrue(last.matches(expected), "output was:\n" + r.out());
        if (libraries.length == 3) {
            assertEquals("get=0", lines[lines.length - 2]);
        }
    }
}
