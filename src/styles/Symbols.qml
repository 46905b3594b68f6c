// SPDX-License-Identifier: Apache-2.0
pragma Singleton
import QtQuick

// The one table from the system symbol names the views use to glyphs of the bundled Material
// Icons font, so that a symbol keeps one look wherever it appears.
QtObject {
    readonly property var table: ({
        "archivebox.fill": "\ue1a1",            // inventory_2
        "arrow.clockwise": "\ue5d5",            // refresh
        "arrow.down.circle": "\uf181",          // arrow_circle_down
        "arrow.down.circle.fill": "\uf000",     // download_for_offline
        "arrow.up.arrow.down": "\ue8d5",        // swap_vert
        "arrow.up.circle": "\uf182",            // arrow_circle_up
        "arrow.up.circle.fill": "\uf182",       // arrow_circle_up
        "checkmark": "\ue5ca",                  // check
        "checkmark.circle.fill": "\ue86c",      // check_circle
        "chevron.right": "\ue5cc",              // chevron_right
        "clock.fill": "\ue924",                 // watch_later
        "cloud.fill": "\ue2bd",                 // cloud
        "doc.richtext.fill": "\uef42",          // article
        "doc.text.fill": "\ue873",              // description
        "exclamationmark.circle.fill": "\ue000", // error
        "exclamationmark.triangle.fill": "\ue002", // warning
        "film.fill": "\ue02c",                  // movie
        "folder": "\ue2c8",                     // folder_open
        "folder.badge.plus": "\ue2cc",          // create_new_folder
        "folder.fill": "\ue2c7",                // folder
        "forward.end.circle.fill": "\ue044",    // skip_next
        "house": "\ue88a",                      // home
        "internaldrive": "\ue1db",              // storage
        "link.badge.plus": "\ue178",            // add_link
        "list.bullet": "\ue241",                // format_list_bulleted
        "macwindow": "\ue069",                  // web_asset
        "magnifyingglass": "\ue8b6",            // search
        "music.note": "\ue405",                 // music_note
        "person.2.fill": "\ue7ef",              // group
        "person.circle": "\ue853",              // account_circle
        "photo.fill": "\ue3f4",                 // image
        "power": "\ue8ac",                      // power_settings_new
        "sidebar.left": "\uf114",               // view_sidebar
        "square.and.arrow.up": "\ue6b8",        // ios_share
        "square.and.arrow.up.on.square": "\ue9fc", // upload_file
        "square.grid.2x2": "\ue9b0",            // grid_view
        "folder.badge.arrow.up": "\ue9a3",      // drive_folder_upload
        "stop.circle": "\ue047",                // stop
        "wifi.slash": "\ue648",                 // wifi_off
        "xmark": "\ue5cd",                      // close
        "xmark.circle.fill": "\ue5c9"           // cancel
    })

    function glyph(name) {
        return table[name] !== undefined ? table[name] : "\ue8fd" // help_outline
    }

    function has(name) {
        return table[name] !== undefined
    }
}
