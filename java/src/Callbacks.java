/**
 * A call from Java into native code that calls back into Java, recursing
 * through {@link #callback} until {@code maxDepth}. Implemented by the library
 * {@code kivo}.
 */
public class Callbacks {
    static {
        System.loadLibrary("kivo");
    }

    private final int maxDepth;

    public Callbacks() {
        this(3);
    }

    public Callbacks(int maxDepth) {
        this.maxDepth = maxDepth;
    }

    /** Prints a line, calls {@code callback(depth)} on this object, prints another. */
    public native void nativeMethod(int depth);

    /** Called by {@link #nativeMethod}: enters native code again one level deeper. */
    protected void callback(int depth) {
        if (depth < maxDepth) {
            System.out.println("In Java, depth = " + depth + ", about to enter C");
            nativeMethod(depth + 1);
            System.out.println("In Java, depth = " + depth + ", back from C");
        } else {
            System.out.println("In Java, depth = " + depth + ", limit exceeded");
        }
    }

    public static void main(String[] args) {
        new Callbacks(args.length > 0 ? Integer.parseInt(args[0]) : 3).nativeMethod(0);
    }
}
