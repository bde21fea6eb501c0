package com.qmx.v.cutil;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** Runs a main class in a child JVM and keeps the bytes of its two output streams. */
public final class ChildJvm {
    public final int exitCode;
    public final byte[] stdout;
    public final byte[] stderr;

    private ChildJvm(int exitCode, byte[] stdout, byte[] stderr) {
        this.exitCode = exitCode;
        this.stdout = stdout;
        this.stderr = stderr;
    }

    public String out() {
        return new String(stdout, CUtil.GBK);
    }

    public String err() {
        return new String(stderr, CUtil.GBK);
    }

    public static ChildJvm run(String mainClass, String... args) throws IOException,
            InterruptedException {
        return runWithLibraryPath(System.getProperty("java.library.path"), mainClass, args);
    }

    /** As {@link #run}, with the child's own {@code java.library.path}. */
    public static ChildJvm runWithLibraryPath(String libraryPath, String mainClass,
            String... args) throws IOException, InterruptedException {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        String classPath = System.getProperty("kivo.test.classpath");
        if (classPath == null) {
            throw new IllegalStateException("kivo.test.classpath is not set");
        }
        List<String> command = new ArrayList<>(List.of(java,
                "-Djava.library.path=" + libraryPath,
                "-cp", classPath, mainClass));
        command.addAll(List.of(args));
        File out = File.createTempFile("child-out", ".bin");
        File err = File.createTempFile("child-err", ".bin");
        try {
            Process p = new ProcessBuilder(command).redirectOutput(out).redirectError(err)
                    .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
            if (!p.waitFor(120, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                throw new IllegalStateException("child JVM did not end: " + command);
            }
            return new ChildJvm(p.exitValue(), Files.readAllBytes(out.toPath()),
                    Files.readAllBytes(err.toPath()));
        } finally {
            out.delete();
            err.delete();
        }
    }
}
