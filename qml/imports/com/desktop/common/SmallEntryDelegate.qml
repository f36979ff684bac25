import com.desktop.controls 1.0

// A one-line list entry with a small avatar.
EntryDelegate {
    implicitHeight: Style.smallEntryHeight
    avatarSize: Avatar.Size.Small
}
