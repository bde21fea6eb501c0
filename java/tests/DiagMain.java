import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Collectors;

/** Child-JVM scenarios whose standard output and error the tests capture. */
public class DiagMain {
    /** Holder lacking ba1Len. */
    static class NoLength {
        public byte[] ba1;
    }

    /** Holder lacking ba1. */
    static class NoBytes {
        public int ba1Len = 3;
    }

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "initEnv":
                System.out.println("result=" + CUtil.initEnv());
                break;
            case "setBytes2": {
                byte[] a = {'a', 'b', 'c', 0, 'x', 'y', 'z'};
                int n = CUtil.setBytes2(a);
                System.out.println("result=" + n + " array=" + Arrays.toString(a));
                break;
            }
            case "setBytes2-unterminated": {
                byte[] a = {'q', 'r'};
                int n = CUtil.setBytes2(a);
                System.out.println("result=" + n + " array=" + Arrays.toString(a));
                break;
            }
            case "setBytes2-empty":
                System.out.println("result=" + CUtil.setBytes2(new byte[0]));
                break;
            case "getBytes": {
                TextHolder h = new TextHolder();
                h.ba1Len = 5;
                int r = CUtil.getBytes(h);
                System.out.println("result=" + r + " len=" + h.ba1Len + " bytes=" + h.ba1.length);
                break;
            }
            case "getBytes-nolength":
                try {
                    CUtil.getBytes(new NoLength());
                } catch (NoSuchFieldError e) {
                    System.out.println("error=NoSuchFieldError");
                }
                break;
            case "getBytes-nobytes": {
                NoBytes h = new NoBytes();
                try {
                    CUtil.getBytes(h);
                } catch (NoSuchFieldError e) {
                    System.out.println("error=NoSuchFieldError len=" + h.ba1Len);
                }
                break;
            }
            case "shared": {
                int[] seen = new int[1];
                System.out.println("first=" + CUtil.get());
                System.out.println("set=" + CUtil.set(7));
                Thread t = new Thread(() -> seen[0] = CUtil.get());
                t.start();
                t.join();
                System.out.println("other thread=" + seen[0]);
                break;
            }
            case "callbacks":
                new Callbacks(Integer.parseInt(args[1])).nativeMethod(0);
                break;
            case "callbacks-throw":
                try {
                    new Callbacks(5) {
                        @Override
                        protected void callback(int depth) {
                            if (depth == 1) {
                                throw new IllegalStateException("deep enough");
                            }
                            super.callback(depth);
                        }
                    }.nativeMethod(0);
                } catch (IllegalStateException e) {
                    System.out.println("caught=" + e.getMessage());
                }
                break;
            case "fields":
                FieldAccess.main(new String[0]);
                break;
            case "fields-null": {
                FieldAccess c = new FieldAccess();
                FieldAccess.si = -3;
                c.x = 9;
                c.accessFields();
                System.out.println("s=" + c.s + " si=" + FieldAccess.si);
                break;
            }
            case "load":
                try {
                    System.out.println("get=" + CUtil.get());
                } catch (UnsatisfiedLinkError e) {
                    System.out.println("unsatisfied: " + e.getMessage());
                    break;
                }
                // Which of the three libraries the process has mapped now.
                System.out.println("mapped=" + Files.readAllLines(Path.of("/proc/self/maps"))
                        .stream().map(l -> l.substring(l.lastIndexOf('/') + 1))
                        .filter(n -> n.matches("lib(kivo|KivoCore|phonic_ubox)\\.so"))
                        .distinct().sorted().collect(Collectors.toList()));
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }
}
