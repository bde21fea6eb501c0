// Prints Telvane's version text through telvane.jar (JNA), as an application
// on an installed package would reach libTelvane.so / Telvane.dll.
public class TelvaneVersion {
    public static void main(String[] args) {
        System.out.println(com.qmx.telvane.Telvane.version());
    }
}
