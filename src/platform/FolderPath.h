#pragma once

#include <QString>

// The colon-separated text form of a folder path: the volume and every
// folder name each followed by ":". Here the file system has one volume
// whose name is empty, so "/opt/Tool.app/bin" is ":opt:Tool.app:bin:".
// A ":" inside a name is written "/", which no name here can hold.
class FolderPath
{
public:
    // A native absolute folder path to the colon form.
    static QString toColonForm(const QString& nativeFolder);
    // The colon form back to a native path; the empty text names the folder
    // that holds the application.
    static QString fromColonForm(const QString& colonForm);
};
