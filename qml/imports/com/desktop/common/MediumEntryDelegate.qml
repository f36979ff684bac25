import com.desktop.controls 1.0

// A two-line list entry with a medium avatar.
EntryDelegate {
    implicitHeight: Style.mediumEntryHeight
    avatarSize: Avatar.Size.Medium
}
