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
</TS>
