import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qmx.v.cutil.ChildJvm;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The natives of the default-package classes Callbacks and FieldAccess. */
class CallbacksAndFieldsTest {
    /** Records the depths it is called back with. */
    static class Recording extends Callbacks {
        final List<Integer> depths = new ArrayList<>();
        final int limit;

        Recording(int limit) {
            this.limit = limit;
        }

        @Override
        protected void callback(int depth) {
            depths.add(depth);
            if (depth < limit) {
                nativeMethod(depth + 1);
            }
            depths.add(-depth - 1);
        }
    }

    @Test
    void recursionEntersAndLeavesInOrder() {
        Recording r = new Recording(4);
        r.nativeMethod(0);
        assertEquals(List.of(0, 1, 2, 3, 4, -5, -4, -3, -2, -1), r.depths);
    }

    @Test
    void recursionPrintsRisingThenFallingDepths() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "callbacks", "2");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("In C, depth = 0, about to enter Java\n"
                + "In Java, depth = 0, about to enter C\n"
                + "In C, depth = 1, about to enter Java\n"
                + "In Java, depth = 1, about to enter C\n"
                + "In C, depth = 2, about to enter Java\n"
                + "In Java, depth = 2, limit exceeded\n"
                + "In C, depth = 2, back from Java\n"
                + "In Java, depth = 1, back from C\n"
                + "In C, depth = 1, back from Java\n"
                + "In Java, depth = 0, back from C\n"
                + "In C, depth = 0, back from Java\n", r.out());
    }

    @Test
    void exceptionInCallbackReachesTheJavaCaller() throws Exception {
        Callbacks c = new Callbacks() {
            @Override
            protected void callback(int depth) {
                throw new UnsupportedOperationException("no");
            }
        };
        assertThrows(UnsupportedOperationException.class, () -> c.nativeMethod(0));

        ChildJvm r = ChildJvm.run("DiagMain", "callbacks-throw");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("In C, depth = 0, about to enter Java\n"
                + "In Java, depth = 0, about to enter C\n"
                + "In C, depth = 1, about to enter Java\n"
                + "In C, depth = 1, back from Java\n"
                + "In C, depth = 0, back from Java\n"
                + "caught=deep enough\n", r.out());
    }

    @Test
    void fieldsAreReadAndWritten() {
        FieldAccess c = new FieldAccess();
        FieldAccess.si = 100;
        c.s = "abc";
        c.x = 5;
        c.accessFields();
        assertEquals(200, FieldAccess.si);
        assertEquals("123", c.s);
        assertEquals(5, c.x);

        // Fields found through a subclass as well.
        FieldAccess sub = new FieldAccess() {
            @Override
            public String toString() {
                return "sub";
            }
        };
        FieldAccess.si = 1;
        sub.s = null;
        sub.accessFields();
        assertEquals(200, FieldAccess.si);
        assertEquals("123", sub.s);
    }

    @Test
    void fieldAccessPrintsOldValues() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "fields");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("In C:\n"
                + "  FieldAccess.si = 100\n"
                + "  c.s = \"abc\"\n"
                + "  c.x=5 \n"
                + "In Java:\n"
                + "  FieldAccess.si = 200\n"
                + "  c.s = \"123\"\n", r.out());

        r = ChildJvm.run("DiagMain", "fields-null");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("In C:\n"
                + "  FieldAccess.si = -3\n"
                + "  c.s = null\n"
                + "  c.x=9 \n"
                + "s=123 si=200\n", r.out());
    }
}
