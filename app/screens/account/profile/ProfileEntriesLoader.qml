import QtQuick
import Velmora.Account

// Makes the account entries only while active (so that each entry's key is unique on the page);
// the entries it makes read the page's state from here.
Loader {
    property ProfilePageState pageState
}
