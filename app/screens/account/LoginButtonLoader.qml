import QtQuick
import Velmora.Account

// Makes a sign-in page's button only while a provider is there to send with; the button it makes
// reads the page's state from here.
Loader {
    property LoginPageState pageState
    // The mailed code the reset's button sends.
    property string code
}
