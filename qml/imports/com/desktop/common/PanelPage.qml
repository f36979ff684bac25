import QtQuick 2.12
import com.desktop.controls 1.0

// A side panel's page: a header with its title over the page's content.
Page {
    id: page
    header: PanelHeader { title: page.title }
}
