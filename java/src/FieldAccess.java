/**
 * Field access from native code: {@link #accessFields} prints {@code si},
 * {@code s} and {@code x}, then sets {@code si} to 200 and {@code s} to "123".
 * Implemented by the library {@code kivo}.
 */
public class FieldAccess {
    static {
        System.loadLibrary("kivo");
    }

    public static int si;
    public String s;
    public int x;

    public native void accessFields();

    public static void main(String[] args) {
        FieldAccess c = new FieldAccess();
        FieldAccess.si = 100;
        c.s = "abc";
        c.x = 5;
        c.accessFields();
        System.out.println("In Java:");
        System.out.println("  FieldAccess.si = " + FieldAccess.si);
        System.out.println("  c.s = \"" + c.s + "\"");
    }
}
