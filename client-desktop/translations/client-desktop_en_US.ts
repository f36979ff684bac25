<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DragAndDropDialog</name>
    <message numerus="yes">
        <source>Send %n file(s)</source>
        <translation>
            <numerusform>Send %n file</numerusform>
            <numerusform>Send %n files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ChatWorkspaceAttachments</name>
    <message numerus="yes">
        <source>You&apos;re trying to upload %n files, </source>
        <translation>
            <numerusform>You&apos;re trying to upload %n file, </numerusform>
            <numerusform>You&apos;re trying to upload %n files, </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>but maximum %n files allowed at once</source>
        <translation>
            <numerusform>but maximum %n file allowed at once</numerusform>
            <numerusform>but maximum %n files allowed at once</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MultimediaViewerWindow</name>
    <message>
        <source>Photo %1 from %2</source>
        <translation>Photo %1 of %2</translation>
    </message>
    <message>
        <source>Multimedia %1 from %2</source>
        <translation>Multimedia %1 of %2</translation>
    </message>
</context>
<context>
    <name>MessagesSearchPresenter</name>
    <message numerus="yes">
        <source>Found %n messages</source>
        <comment>header text</comment>
        <translation>
            <numerusform>Found %n message</numerusform>
            <numerusform>Found %n messages</numerusform>
        </translation>
    </message>
</context>
</TS>
